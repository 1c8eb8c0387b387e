// One browser engine driven for the tests, behind one interface: Chromium
// and Firefox ESR through puppeteer-core (Chromium over its DevTools
// protocol, Firefox over WebDriver BiDi), WebKitGTK through WebKitWebDriver
// (W3C WebDriver over HTTP, its MiniBrowser on an Xvfb of its own).
//   node driver.mjs ENGINE FOLDER
// ENGINE is chromium, firefox or webkit; FOLDER is an empty folder of the
// caller's, for the browser's profile and everything else it writes.
// Commands come one JSON object a line on stdin, {"id", "op", ...}; each is
// answered one line on stdout, {"id", "value"} or {"id", "error", "crashed"}
// ("crashed": the engine itself crashed, not the page). The first line out
// is {"ready": true} once the browser runs, or {"missing": REASON} where the
// engine is not installed. The browser ends when stdin closes.
import {spawn} from 'node:child_process';
import {once} from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';

const [engineName, folder] = process.argv.slice(2);

const say = message => process.stdout.write(JSON.stringify(message) + '\n');

// An error the engine caused by crashing, not the page by failing.
class EngineCrashed extends Error {}

const executable = file => {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
};
const onPath = name => (process.env.PATH || '/usr/bin:/bin').split(':').filter(Boolean)
  .map(dir => path.join(dir, name)).find(executable);

// Evaluates an expression (statements too: the last one's value) in the
// page's global scope, awaiting a promise it gives.
const evaluateInPage = expression => Promise.resolve().then(() => (0, eval)(expression));

// The page's processor slowed where the engine cannot emulate a slower one.
// The page runs in turns, each ended by a message to itself (a
// MessageChannel's, as the drawing yields to the browser once a frame):
// each such message is held back rate - 1 times as long as the page ran
// since the one before, so that the page's own work takes rate times as
// long, while the browser stays free meanwhile (a screenshot, input) as on
// a machine whose page is slow. Rate 1 lets them through at once again.
const slowTurns = rate => `(() => {
  const rate = ${Number(rate)};
  const throttle = window.newtonFractalThrottle ??= {rate: 1, post: MessagePort.prototype.postMessage, last: 0};
  throttle.rate = rate;
  if (!throttle.installed) {
    throttle.installed = true;
    MessagePort.prototype.postMessage = function(...message) {
      const now = performance.now();
      const ran = Math.min(100, Math.max(0, now - throttle.last));
      if (throttle.rate <= 1) {
        throttle.last = now;
        return throttle.post.apply(this, message);
      }
      setTimeout(() => {
        throttle.last = performance.now();
        throttle.post.apply(this, message);
      }, (throttle.rate - 1) * ran);
    };
  }
  return true;
})()`;

// ------------------------------------------------------------ accessibility

// A session bus and an accessibility bus of the browser's own, which
// Firefox and WebKit give their accessibility trees to as on a desktop, read
// back by an AT-SPI client (webdrive_atspi_tree, libatspi) as a screen
// reader reads them. Without either, the tree is not read (null).
async function accessibilityBus() {
  const tree = process.env.NEWTON_FRACTAL_ATSPI_TREE;
  const launcher = '/usr/libexec/at-spi-bus-launcher';
  if (!tree || !executable(tree) || !onPath('dbus-daemon') || !executable(launcher)) return null;
  const socket = path.join(folder, 'bus');
  const address = `unix:path=${socket}`;
  const environment = {...process.env, DBUS_SESSION_BUS_ADDRESS: address};
  delete environment.AT_SPI_BUS_ADDRESS;
  delete environment.NO_AT_BRIDGE;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=${address}`],
    {stdio: 'ignore', env: environment});
  for (const started = Date.now(); !fs.existsSync(socket); await new Promise(resolve => setTimeout(resolve, 10)))
    if (Date.now() - started > 20000) throw new Error('the session bus did not start');
  const accessibility = spawn(launcher, ['--launch-immediately'], {stdio: 'ignore', env: environment});
  return {
    environment: {DBUS_SESSION_BUS_ADDRESS: address, GNOME_ACCESSIBILITY: '1'},
    processes: [bus.pid, accessibility.pid],
    // The page's document in the tree, the one named by its title: each
    // object in it (the document itself first), roles named as the page's
    // ARIA names them.
    async page(title, once = false) {
      const {execFile} = await import('node:child_process');
      const read = () => new Promise((resolve, reject) => execFile(tree, [], {env: environment, maxBuffer: 1 << 26},
        (error, stdout, stderr) => error ? reject(new Error(`${tree}: ${stderr || error.message}`)) : resolve(stdout)));
      const roles = {'push button': 'button', 'document web': 'document'};
      const started = Date.now();
      let before = '';
      for (;;) {
        const nodes = JSON.parse(await read());
        const at = nodes.findIndex(node => node.role === 'document web' && node.name === title);
        const document = [];
        if (at >= 0) {
          document.push(nodes[at]);
          for (let i = at + 1; i < nodes.length && nodes[i].depth > nodes[at].depth; ++i) document.push(nodes[i]);
        }
        // The browser makes the page's objects, and names them, once asked
        // for them (Firefox over a few asks): the tree is taken once two
        // reads in a row agree.
        const found = JSON.stringify(document.map(({role, name, busy}) => ({role: roles[role] ?? role, name, busy})));
        if (document.length > 1 && (once || found === before)) return JSON.parse(found);
        before = found;
        if (Date.now() - started > 20000) throw new Error('no page in the accessibility tree');
        await new Promise(resolve => setTimeout(resolve, 10));
      }
    },
    end() {
      accessibility.kill('SIGTERM');
      bus.kill('SIGTERM');
    },
  };
}

// ---------------------------------------------------------------- puppeteer

async function puppeteerEngine(name) {
  const puppeteer = (await import('puppeteer-core')).default;
  const program = name === 'chromium' ? onPath('chromium') || onPath('chromium-browser') : onPath('firefox-esr');
  if (!program) return {missing: `${name === 'chromium' ? 'chromium' : 'firefox-esr'} is not installed`};
  let xvfb = null, a11y = null;
  const options = {
    executablePath: program,
    headless: true,
    userDataDir: path.join(folder, 'profile'),
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
    defaultViewport: null,
    protocolTimeout: 120000,
  };
  if (name === 'chromium') {
    options.args = ['--disable-gpu', '--disable-quic', '--hide-scrollbars', '--mute-audio',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'];
    // Its sandbox refuses to run as root; any other user keeps it.
    if (process.getuid() === 0) options.args.push('--no-sandbox');
  } else {
    options.browser = 'firefox';
    // On a display of its own, as on a desktop, since a headless Firefox
    // gives no accessibility tree to AT-SPI.
    if (onPath('Xvfb')) {
      xvfb = await startXvfb();
      a11y = await accessibilityBus();
      options.headless = false;
      options.env = {...process.env, DISPLAY: xvfb.display, ...(a11y ? a11y.environment : {})};
    }
    fs.mkdirSync(options.userDataDir, {recursive: true});
    options.extraPrefsFirefox = {
      // Nothing of it leaves the machine: every proxy a closed port of
      // loopback (the page's own server on 127.0.0.1 is never proxied), and
      // its background connections off.
      'network.proxy.type': 1,
      'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': 9,
      'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': 9,
      'network.proxy.socks': '127.0.0.1', 'network.proxy.socks_port': 9,
      'network.proxy.allow_hijacking_localhost': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'network.dns.disablePrefetch': true,
      'network.prefetch-next': false,
      'app.update.enabled': false,
      'app.update.auto': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'datareporting.healthreport.uploadEnabled': false,
      'toolkit.telemetry.enabled': false,
      'browser.region.network.url': '',
      'browser.search.geoip.url': '',
      'extensions.update.enabled': false,
      'media.gmp-manager.url': '',
      // Automation relaxes it; a user's Firefox keeps file:// pages apart.
      'security.fileuri.strict_origin_policy': true,
    };
  }
  const browser = await puppeteer.launch(options);
  const pages = new Map();
  let crashed = '';
  let nextPage = 1;
  const page = id => {
    const found = pages.get(id);
    if (!found) throw new Error(`no page ${id}`);
    return found;
  };
  const keys = {Tab: 'Tab', Space: ' ', Enter: 'Enter'};
  // Input given, until the page has had its last event (`type`). Firefox
  // answers an action only once the page next lets it run a frame's
  // callbacks, which a drawing holds back until its end: there the
  // answer is not waited for once the page has the event.
  const delivered = async (tab, type, act) => {
    if (name === 'chromium') {
      await act(tab);
      return true;
    }
    await tab.evaluate(type => {
      window.newtonFractalDelivered = false;
      addEventListener(type, () => { window.newtonFractalDelivered = true; }, {capture: true, once: true});
    }, type);
    let failure = null;
    const action = act(tab).catch(error => { failure = error; });
    let answered = false;
    action.then(() => { answered = true; });
    while (!answered && !(await tab.evaluate(() => window.newtonFractalDelivered)))
      await new Promise(resolve => setTimeout(resolve, 2));
    if (failure) throw failure;
    return true;
  };
  return {
    processes: () => [browser.process()?.pid, xvfb?.server.pid, ...(a11y ? a11y.processes : [])].filter(Boolean),
    crashed: () => crashed,
    async newPage({width, height}) {
      const tab = await browser.newPage();
      await tab.setViewport({width, height, deviceScaleFactor: 1});
      const record = {tab, console: []};
      tab.on('console', message => record.console.push({type: message.type(), text: message.text()}));
      tab.on('error', error => { crashed = String(error.message || error); });
      if (name === 'chromium') {
        record.cdp = await tab.createCDPSession();
        // A headless tab sits in no window: without this it never has the focus.
        await record.cdp.send('Emulation.setFocusEmulationEnabled', {enabled: true});
      }
      await tab.bringToFront();
      pages.set(nextPage, record);
      return nextPage++;
    },
    async closePage({page: id}) {
      await page(id).tab.close();
      pages.delete(id);
      return true;
    },
    async navigate({page: id, url}) {
      const record = page(id);
      record.console = [];
      await record.tab.goto(url, {waitUntil: 'load', timeout: 60000});
      return true;
    },
    evaluate: ({page: id, expression}) => page(id).tab.evaluate(evaluateInPage, expression),
    click: ({page: id, x, y}) => delivered(page(id).tab, 'click', tab => tab.mouse.click(x, y)),
    key: ({page: id, key}) => delivered(page(id).tab, 'keyup', tab => tab.keyboard.press(keys[key])),
    async screenshot({page: id, x, y, width, height}) {
      const png = await page(id).tab.screenshot({type: 'png', encoding: 'base64', captureBeyondViewport: false, clip: {x, y, width, height}});
      return {png, x, y};
    },
    async throttle({page: id, rate}) {
      const record = page(id);
      if (record.cdp) await record.cdp.send('Emulation.setCPUThrottlingRate', {rate});
      else await record.tab.evaluate(evaluateInPage, slowTurns(rate));
      return true;
    },
    console: ({page: id}) => page(id).console,
    async accessibility({page: id, once}) {
      const record = page(id);
      if (!record.cdp) return a11y ? a11y.page(await record.tab.evaluate(() => document.title), once) : null;
      await record.cdp.send('Accessibility.enable');
      const {nodes} = await record.cdp.send('Accessibility.getFullAXTree');
      return nodes.filter(node => !node.ignored).map(node => ({
        role: node.role?.value ?? '',
        name: node.name?.value ?? '',
        busy: !!(node.properties || []).find(property => property.name === 'busy')?.value?.value,
      }));
    },
    async close() {
      try {
        await browser.close();
      } finally {
        a11y?.end();
        xvfb?.server.kill('SIGTERM');
      }
    },
  };
}

// ------------------------------------------------------------------- WebKit

const webkitBinary = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

function request(port, method, route, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const call = http.request({host: '127.0.0.1', port, method, path: route,
      headers: data ? {'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data)} : {}},
    response => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', chunk => { text += chunk; });
      response.on('end', () => {
        let answer;
        try {
          answer = JSON.parse(text);
        } catch {
          reject(new Error(`WebKitWebDriver answered ${method} ${route} with ${response.statusCode}: ${text}`));
          return;
        }
        if (answer.value && answer.value.error)
          reject(new Error(`${method} ${route}: ${answer.value.error}: ${answer.value.message}`));
        else resolve(answer.value);
      });
    });
    call.on('error', reject);
    call.setTimeout(120000, () => call.destroy(new Error(`${method} ${route}: no answer in two minutes`)));
    if (data) call.write(data);
    call.end();
  });
}

async function startXvfb() {
  // A display number of its own: Xvfb is told to pick one and says which.
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
  let text = '';
  server.stdio[3].setEncoding('utf8');
  for await (const chunk of server.stdio[3]) {
    text += chunk;
    if (text.includes('\n')) break;
  }
  const number = parseInt(text, 10);
  if (!Number.isInteger(number)) throw new Error('Xvfb did not start');
  return {server, display: `:${number}`};
}

async function webkitEngine() {
  const driverProgram = onPath('WebKitWebDriver');
  if (!driverProgram || !executable(webkitBinary))
    return {missing: 'WebKitWebDriver or MiniBrowser is not installed (Debian\'s webkit2gtk-driver)'};
  if (!onPath('Xvfb')) return {missing: 'Xvfb is not installed (Debian\'s xvfb)'};
  const {server: xvfb, display} = await startXvfb();
  const a11y = await accessibilityBus();
  const port = await freePort();
  let log = '';
  const driver = spawn(driverProgram, [`--port=${port}`, '--host=127.0.0.1'],
    {stdio: ['ignore', 'pipe', 'pipe'], env: {...process.env, DISPLAY: display, ...(a11y ? a11y.environment : {})}});
  for (const stream of [driver.stdout, driver.stderr]) {
    stream.setEncoding('utf8');
    stream.on('data', chunk => {
      log += chunk;
      if (log.length > 100000) log = log.slice(-50000);
      process.stderr.write(chunk);
    });
  }
  const started = Date.now();
  for (;;) {
    try {
      await request(port, 'GET', '/status');
      break;
    } catch (error) {
      if (Date.now() - started > 30000) throw new Error(`WebKitWebDriver did not start: ${error.message}`);
      await new Promise(resolve => setTimeout(resolve, 50));
    }
  }
  const session = (await request(port, 'POST', '/session', {capabilities: {alwaysMatch: {
    'webkitgtk:browserOptions': {binary: webkitBinary, args: ['--automation']},
  }}})).sessionId;
  const call = (method, route, body) => request(port, method, `/session/${session}${route}`, body);
  let crashed = '';
  let logSeen = 0;
  // A failed command is the engine's crash where its web process is said
  // to have crashed since the command before.
  const checked = async work => {
    try {
      return await work();
    } catch (error) {
      const news = log.slice(logSeen);
      if (/CRASHED|crashed|terminated/.test(news) || /crash|terminated/i.test(error.message)) {
        crashed = (news.match(/.*CRASHED.*/) || [error.message])[0];
        throw new EngineCrashed(`WebKit's web process crashed: ${crashed}`);
      }
      throw error;
    } finally {
      logSeen = log.length;
    }
  };
  const script = async expression => {
    const answer = await call('POST', '/execute/async', {
      script: `const [expression, done] = arguments;
        Promise.resolve().then(() => (0, eval)(expression))
          .then(value => done({value: value === undefined ? null : value}),
                error => done({thrown: String(error) + (error && error.stack ? '\\n' + error.stack : '')}));`,
      args: [expression],
    });
    if (answer && 'thrown' in answer) throw new Error(`the page threw ${answer.thrown}`);
    return answer.value;
  };
  const keys = {Tab: '\uE004', Space: ' ', Enter: '\uE007'};
  let open = 0;
  return {
    processes: () => [driver.pid, xvfb.pid, ...(a11y ? a11y.processes : [])],
    crashed: () => crashed,
    async newPage({width, height}) {
      // One window, the session's: a fresh document in it for each page.
      if (open) throw new Error('WebKit drives one page at a time');
      await checked(async () => {
        await call('POST', '/url', {url: 'about:blank'});
        // The window holds the view: sized until the view is as asked.
        let rect = await call('POST', '/window/rect', {width, height});
        for (let tries = 0; tries < 3; ++tries) {
          const [innerWidth, innerHeight] = await script('[innerWidth, innerHeight]');
          if (innerWidth === width && innerHeight === height) break;
          rect = await call('POST', '/window/rect',
            {width: rect.width + width - innerWidth, height: rect.height + height - innerHeight});
        }
      });
      open = 1;
      return 1;
    },
    async closePage() {
      open = 0;
      await checked(() => call('POST', '/url', {url: 'about:blank'}));
      return true;
    },
    navigate: ({url}) => checked(async () => {
      await call('POST', '/url', {url});
      return true;
    }),
    evaluate: ({expression}) => checked(() => script(expression)),
    click: ({x, y}) => checked(async () => {
      await call('POST', '/actions', {actions: [{type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'},
        actions: [{type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0},
          {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]}]});
      return true;
    }),
    key: ({key}) => checked(async () => {
      await call('POST', '/actions', {actions: [{type: 'key', id: 'keyboard',
        actions: [{type: 'keyDown', value: keys[key]}, {type: 'keyUp', value: keys[key]}]}]});
      return true;
    }),
    // Its element screenshots are wrong (the top rows black): the view's
    // whole capture, which the caller cuts.
    // Its capture shows the view as last rendered, which may be a frame
    // behind the page: it is taken once the page has rendered two frames
    // more.
    screenshot: () => checked(async () => {
      await script('new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))))');
      return {png: await call('GET', '/screenshot'), x: 0, y: 0};
    }),
    throttle: ({rate}) => checked(() => script(slowTurns(rate))),
    console: () => null,
    accessibility: ({once}) => (a11y ? checked(async () => a11y.page(await script('document.title'), once)) : null),
    async close() {
      try {
        await request(port, 'DELETE', `/session/${session}`);
      } finally {
        driver.kill('SIGTERM');
        xvfb.kill('SIGTERM');
        a11y?.end();
      }
    },
  };
}

// --------------------------------------------------------------------- main

async function main() {
  let engine;
  try {
    if (engineName === 'chromium' || engineName === 'firefox') engine = await puppeteerEngine(engineName);
    else if (engineName === 'webkit') engine = await webkitEngine();
    else throw new Error(`no engine ${engineName}: chromium, firefox or webkit`);
  } catch (error) {
    say({failed: String(error && error.stack || error)});
    process.exit(1);
  }
  if (engine.missing) {
    say({missing: engine.missing});
    process.exit(0);
  }
  // The accessibility tree read again and again, beside the other
  // commands, from watchAccessibility to watchedAccessibility, which
  // answers every tree read meanwhile: what a screen reader saw while the
  // page changed.
  let watch = null;
  engine.watchAccessibility = async command => {
    watch = {stop: false, trees: []};
    const running = watch;
    running.done = (async () => {
      while (!running.stop) running.trees.push(await engine.accessibility({...command, once: true}));
    })();
    return true;
  };
  engine.watchedAccessibility = async () => {
    if (!watch) throw new Error('the accessibility tree is not being watched');
    const running = watch;
    watch = null;
    running.stop = true;
    await running.done;
    return running.trees;
  };
  say({ready: true, processes: engine.processes()});
  const lines = readline.createInterface({input: process.stdin});
  // One command at a time, in order.
  let queue = Promise.resolve();
  lines.on('line', line => {
    queue = queue.then(async () => {
      let command;
      try {
        command = JSON.parse(line);
        if (!(command.op in engine) || command.op === 'close') throw new Error(`no command ${command.op}`);
        const value = await engine[command.op](command);
        say({id: command.id, value: value === undefined ? null : value});
      } catch (error) {
        const crashed = error instanceof EngineCrashed || !!engine.crashed();
        say({id: command?.id ?? null, error: String(error && error.message || error), crashed});
      }
    });
  });
  await once(lines, 'close');
  await queue;
  try {
    await engine.close();
  } catch (error) {
    process.stderr.write(`driver: closing ${engineName}: ${error.message}\n`);
  }
  process.exit(0);
}

main();

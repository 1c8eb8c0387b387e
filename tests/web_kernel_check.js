// Checks the web build's site: the drawing's kernel is exported by the
// function itself (render::newtonRowSteps, whatever its mangled name), and
// neither it nor anything it calls is instrumented by ASYNCIFY, which would
// make every step of it slower. Instrumented code reads the unwinding
// state, the global that asyncify_stop_unwind sets; the kernel must not.
//   node web_kernel_check.js SITE WASM_DIS
// Exits 0 when it holds, 1 when not, 77 (skipped) where it cannot be told.
"use strict";
const fs = require("fs");
const { execFileSync } = require("child_process");

const [site, wasmDis] = process.argv.slice(2);
const js = `${site}/newton-fractal.js`, wasm = `${site}/newton-fractal.wasm`;
if (!fs.existsSync(js) || !fs.existsSync(wasm)) {
  console.log(`no web build at ${site}: the web preset builds it`);
  process.exit(77);
}
if (!wasmDis || !fs.existsSync(wasmDis)) {
  console.log("wasm-dis is not installed: scripts/test installs emscripten, which brings binaryen's");
  process.exit(77);
}

// The module's export behind each name the JavaScript gives it: emscripten
// 3.1.6 writes `Module["NAME"]=Module["asm"]["X"]`, 3.1.69
// `Module["NAME"]=(…)=>(NAME=Module["NAME"]=wasmExports["X"])(…)`, or
// `var NAME=…wasmExports["X"]` for a name it keeps to itself.
const source = fs.readFileSync(js, "utf8");
const exportOf = (pattern) => {
  const found = source.match(new RegExp(
      `(?:Module\\["|var )(${pattern})(?:"\\])?\\s*=[^;]{0,400}?(?:Module\\["asm"\\]|wasmExports)\\["([^"]+)"\\]`));
  return found ? { name: found[1], export: found[2] } : null;
};
const kernel = exportOf("__ZN6render\\d+newtonRowSteps[A-Za-z0-9_]*");
const stopUnwind = exportOf("_asyncify_stop_unwind");
if (!kernel) {
  console.log("FAIL: the module exports no render::newtonRowSteps");
  process.exit(1);
}
if (!stopUnwind) {
  console.log("FAIL: the module is not built with ASYNCIFY (no asyncify_stop_unwind)");
  process.exit(1);
}

// Each function's text, by its name in wasm-dis's output.
const text = execFileSync(wasmDis, [wasm], { maxBuffer: 1 << 28 }).toString();
const functions = new Map();
let current = null;
for (const line of text.split("\n")) {
  const start = line.match(/^ \(func (\$\S+)/);
  if (start) functions.set((current = start[1]), []);
  else if (/^ \(/.test(line)) current = null;
  else if (current) functions.get(current).push(line);
}
const exported = (name) => {
  const found = text.match(new RegExp(`\\(export "${name.replace(/\$/g, "\\$")}" \\(func (\\$\\S+)\\)\\)`));
  return found && found[1];
};
const stateSetter = functions.get(exported(stopUnwind.export)) || [];
const state = stateSetter.join("\n").match(/global\.set (\$\S+)/);
if (!state) {
  console.log("cannot tell ASYNCIFY's state global from asyncify_stop_unwind");
  process.exit(77);
}
const readsState = (name) => (functions.get(name) || []).some((line) => line.includes(`global.get ${state[1]}`));

// The kernel and everything it calls, directly or not.
const kernelFunction = exported(kernel.export);
const reached = new Set([kernelFunction]), pending = [kernelFunction];
while (pending.length) {
  for (const line of functions.get(pending.pop()) || []) {
    const call = line.match(/\(call (\$\S+)/);
    if (call && !reached.has(call[1])) reached.add(call[1]), pending.push(call[1]);
  }
}
const instrumented = [...functions.keys()].filter(readsState);
const wrong = [...reached].filter(readsState);
console.log(`${kernel.name}: ${reached.size} functions reached, ${wrong.length} instrumented; ` +
            `${instrumented.length} instrumented in the whole module`);
// The check can see instrumentation at all: the drawing's handler is.
if (instrumented.length < 3) {
  console.log("FAIL: hardly any function reads ASYNCIFY's state: the check cannot see instrumentation");
  process.exit(1);
}
process.exit(wrong.length === 0 ? 0 : 1);

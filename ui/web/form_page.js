// The page side of the web backend (ui/web/form_page.h): the form's
// elements, the queue of what the user did, and the canvases' pixels.
mergeInto(LibraryManager.library, {
  $formPage: {
    elements: [],  // forms and canvases by handle
    canvases: [],  // by the same handles: what the page keeps of each canvas
    queue: [],     // handler handles, in the order the user acted
    wake: null,    // resumes a program waiting for the next event
    channel: null, // the way to the next task (nextTask)
    post: function(handler) {
      formPage.queue.push(handler);
      if (!formPage.wake) return;
      // The program resumes in a task of its own, not inside the browser's
      // dispatch of the event.
      var wake = formPage.wake;
      formPage.wake = null;
      formPage.nextTask(wake);
    },
    // Runs `task` once the browser has run what is queued before it. A
    // message to itself: unlike a timer, not held back by the browser's
    // minimum delay for timers set from timers, and the browser renders a
    // frame between tasks when one is due.
    nextTask: function(task) {
      if (!formPage.channel) formPage.channel = new MessageChannel();
      formPage.channel.port1.onmessage = function() { task(); };
      formPage.channel.port2.postMessage(0);
    },
    add: function(element) {
      formPage.elements.push(element);
      return formPage.elements.length - 1;
    },
    // Puts the part of a canvas's picture that changed since it was last
    // put on the canvas, in one image put.
    show: function(canvas) {
      if (canvas.frame) cancelAnimationFrame(canvas.frame);
      canvas.frame = 0;
      var changed = canvas.changed;
      if (!changed) return;
      canvas.changed = null;
      // The picture where it lies in the program's memory, not a copy; made
      // anew each time, as the memory may have moved.
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, canvas.pixels, 4 * canvas.width * canvas.height);
      canvas.context.putImageData(new ImageData(bytes, canvas.width, canvas.height), 0, 0,
                                  changed.left, changed.top, changed.right - changed.left,
                                  changed.bottom - changed.top);
    },
    place: function(element, left, top, width, height) {
      element.style.position = 'absolute';
      element.style.left = left + 'px';
      element.style.top = top + 'px';
      element.style.width = width + 'px';
      element.style.height = height + 'px';
    },
  },

  formPageOpenForm__deps: ['$formPage'],
  formPageOpenForm: function(id, caption, width, height) {
    document.title = UTF8ToString(caption);
    var form = document.createElement('div');
    form.id = UTF8ToString(id);
    form.className = 'form';
    form.style.width = width + 'px';
    form.style.height = height + 'px';
    form.hidden = true;
    document.body.appendChild(form);
    return formPage.add(form);
  },

  formPageShowForm__deps: ['$formPage'],
  formPageShowForm: function(form, visible) {
    var element = formPage.elements[form];
    element.hidden = !visible;
    // As a desktop window does when it opens: the first button has the
    // keyboard focus, so Space or Enter presses it.
    var first = element.querySelector('button');
    if (visible && first) first.focus();
  },

  formPageAddButton__deps: ['$formPage'],
  formPageAddButton: function(form, id, left, top, width, height, caption, handler) {
    var button = document.createElement('button');
    button.id = UTF8ToString(id);
    button.type = 'button';
    button.textContent = UTF8ToString(caption);
    formPage.place(button, left, top, width, height);
    // A click comes from the mouse, Space and Enter alike.
    button.addEventListener('click', function() { formPage.post(handler); });
    formPage.elements[form].appendChild(button);
  },

  formPageAddCanvas__deps: ['$formPage'],
  formPageAddCanvas: function(form, id, name, left, top, width, height, pixels, repaintHandler) {
    var element = document.createElement('canvas');
    element.id = UTF8ToString(id);
    element.width = width;
    element.height = height;
    // A picture, named by what it shows, for the page's readers.
    var label = UTF8ToString(name);
    if (label) {
      element.setAttribute('role', 'img');
      element.setAttribute('aria-label', label);
    }
    element.setAttribute('aria-busy', 'false');
    formPage.place(element, left, top, width, height);
    formPage.elements[form].appendChild(element);
    var handle = formPage.add(element);
    // With an alpha channel, as a canvas comes by default: transparent
    // until drawn on, so the form's colour shows through, as the paint box
    // paints nothing of its own. (Without one the browser fills it black.)
    // Kept in the page's own memory rather than the graphics processor's
    // (willReadFrequently): its pixels come from the program's memory, and
    // WebKit, which otherwise sends each put to its GPU process, drew
    // steadily in 81-90 ms a press instead of 85-221 on a loaded machine.
    var canvas = formPage.canvases[handle] = {
      context: element.getContext('2d', {willReadFrequently: true}),
      pixels: pixels,
      width: width,
      height: height,
      changed: null, // {left, top, right, bottom} not yet put on the canvas
      frame: 0,      // the animation frame request that will put it
    };
    // The browser may lose what a canvas shows (its graphics memory reset)
    // and give it back blank: a repaint, after which the picture is gone
    // and the form shows through again.
    element.addEventListener('contextrestored', function() {
      HEAPU8.fill(0, pixels, pixels + 4 * width * height);
      canvas.changed = null;
      canvas.context.clearRect(0, 0, width, height);
      formPage.post(repaintHandler);
    });
    return handle;
  },

  formPageSetBusy__deps: ['$formPage'],
  formPageSetBusy: function(form, busy) {
    formPage.elements[form].querySelectorAll('canvas').forEach(function(canvas) {
      canvas.setAttribute('aria-busy', busy ? 'true' : 'false');
    });
  },

  // The changes are gathered and put once a frame, just before the browser
  // renders it: it renders only while the program yields, and the program
  // yields only between rows, so every frame shows whole rows.
  formPageCanvasChanged__deps: ['$formPage'],
  formPageCanvasChanged: function(handle, left, top, width, height) {
    var canvas = formPage.canvases[handle];
    var changed = canvas.changed;
    if (!changed) {
      canvas.changed = {left: left, top: top, right: left + width, bottom: top + height};
    } else {
      changed.left = Math.min(changed.left, left);
      changed.top = Math.min(changed.top, top);
      changed.right = Math.max(changed.right, left + width);
      changed.bottom = Math.max(changed.bottom, top + height);
    }
    if (!canvas.frame) canvas.frame = requestAnimationFrame(function() { canvas.frame = 0; formPage.show(canvas); });
  },

  formPageShowCanvas__deps: ['$formPage'],
  formPageShowCanvas: function(handle) {
    formPage.show(formPage.canvases[handle]);
  },

  formPageTakeEvent__deps: ['$formPage'],
  formPageTakeEvent: function() {
    return formPage.queue.length ? formPage.queue.shift() : -1;
  },

  formPageWaitForEvent__deps: ['$formPage'],
  formPageWaitForEvent: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (formPage.queue.length) wakeUp();
      else formPage.wake = wakeUp;
    });
  },

  formPageYield__deps: ['$formPage'],
  formPageYield: function() {
    return Asyncify.handleSleep(function(wakeUp) { formPage.nextTask(wakeUp); });
  },

  formPageShowFatalError: function(message) {
    var text = UTF8ToString(message);
    console.error(text);
    var shown = document.createElement('p');
    shown.id = 'FatalError';
    shown.setAttribute('role', 'alert');
    shown.textContent = text;
    document.body.appendChild(shown);
  },
});

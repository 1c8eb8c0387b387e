// The page side of the web backend (ui/web/form_page.h): the form's
// elements, the queue of what the user did, and the canvases' pixels.
mergeInto(LibraryManager.library, {
  $formPage: {
    elements: [],  // forms and canvases by handle
    contexts: [],  // the canvases' 2D contexts, by the same handles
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
  formPageAddCanvas: function(form, id, name, left, top, width, height) {
    var canvas = document.createElement('canvas');
    canvas.id = UTF8ToString(id);
    canvas.width = width;
    canvas.height = height;
    // A picture, named by what it shows, for the page's readers.
    var label = UTF8ToString(name);
    if (label) {
      canvas.setAttribute('role', 'img');
      canvas.setAttribute('aria-label', label);
    }
    canvas.setAttribute('aria-busy', 'false');
    formPage.place(canvas, left, top, width, height);
    formPage.elements[form].appendChild(canvas);
    var handle = formPage.add(canvas);
    formPage.contexts[handle] = canvas.getContext('2d', {alpha: false});
    return handle;
  },

  formPageSetBusy__deps: ['$formPage'],
  formPageSetBusy: function(form, busy) {
    formPage.elements[form].querySelectorAll('canvas').forEach(function(canvas) {
      canvas.setAttribute('aria-busy', busy ? 'true' : 'false');
    });
  },

  formPageFillRect__deps: ['$formPage'],
  formPageFillRect: function(canvas, left, top, width, height, colour) {
    var context = formPage.contexts[canvas];
    context.fillStyle = 'rgb(' + (colour & 255) + ',' + (colour >> 8 & 255) + ',' + (colour >> 16 & 255) + ')';
    context.fillRect(left, top, width, height);
  },

  formPagePutRow__deps: ['$formPage'],
  formPagePutRow: function(canvas, pixels, left, top, count) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, 4 * count);
    formPage.contexts[canvas].putImageData(new ImageData(bytes, count, 1), left, top);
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

#pragma once

#include <cstdint>

// The page a form lives on, as ui/web/form_page.js makes and watches it:
// the calls the web backend makes into the browser. Elements are named by
// handles the page gives out; a handler handle is what the page queues when
// the user presses a button.
extern "C" {

// The form's client area, `width` x `height` CSS pixels in the form's
// colour, with the caption as the page's title; its element's id is `id`.
int formPageOpenForm(const char* id, const char* caption, int width, int height);
void formPageShowForm(int form, int visible);
// A real <button>; `handler` is queued on every press, by mouse or keyboard.
void formPageAddButton(int form, const char* id, int left, int top, int width, int height, const char* caption,
                       int handler);
// A <canvas> of one CSS pixel a picture pixel, transparent until drawn on;
// an image named `name` for the page's readers, where the name is not
// empty. `pixels` is the canvas's picture in the program's memory, `width`
// x `height` RGBA pixels, row by row, which the page puts on the canvas
// when told it changed. Where the browser loses what the canvas showed,
// the page clears the picture and queues `repaintHandler`.
int formPageAddCanvas(int form, const char* id, const char* name, int left, int top, int width, int height,
                      const std::uint32_t* pixels, int repaintHandler);
// Marks the form's canvases busy (aria-busy) while a handler runs.
void formPageSetBusy(int form, int busy);

// The rectangle at (`left`, `top`) of the canvas's picture has changed: the
// page puts it on the canvas, with whatever else changed, before the
// browser shows its next frame.
void formPageCanvasChanged(int canvas, int left, int top, int width, int height);
// Puts what changed on the canvas now.
void formPageShowCanvas(int canvas);

// The next queued handler, or -1 where none is queued.
int formPageTakeEvent();
// Returns once the user has done something (ASYNCIFY: the program sleeps).
void formPageWaitForEvent();
// Lets the browser run its tasks and show what was drawn, then returns.
void formPageYield();

// An error the program cannot go on after: on the page and in the console.
void formPageShowFatalError(const char* message);
}

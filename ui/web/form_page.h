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
// A <canvas> of one CSS pixel a picture pixel; an image named `name` for the
// page's readers, where the name is not empty.
int formPageAddCanvas(int form, const char* id, const char* name, int left, int top, int width, int height);
// Marks the form's canvases busy (aria-busy) while a handler runs.
void formPageSetBusy(int form, int busy);

// Drawing on a canvas, in its own coordinates.
void formPageFillRect(int canvas, int left, int top, int width, int height, std::uint32_t colour);
// `count` pixels as RGBA bytes at `pixels`, from (`left`, `top`) rightwards.
void formPagePutRow(int canvas, const std::uint32_t* pixels, int left, int top, int count);

// The next queued handler, or -1 where none is queued.
int formPageTakeEvent();
// Returns once the user has done something (ASYNCIFY: the program sleeps).
void formPageWaitForEvent();
// Lets the browser run its tasks and show what was drawn, then returns.
void formPageYield();

// An error the program cannot go on after: on the page and in the console.
void formPageShowFatalError(const char* message);
}

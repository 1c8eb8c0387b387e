#pragma once

namespace ui::web {

// When the program gives the browser its turn while it draws: at the end of
// a run of drawing (a row, on the paint box) once a frame's time has passed
// since the browser last had it, so the rows show as they come, whole, and
// the drawing pays for a yield once a frame rather than once a row.
inline constexpr double kFrameMilliseconds = 16;

// The browser has just had its turn (the program waited for an event).
void browserHadItsTurn();
// Yields to the browser if a frame's time has passed since it last had its
// turn. Input that arrives meanwhile waits in the page's queue.
void yieldIfFrameIsDue();

}  // namespace ui::web

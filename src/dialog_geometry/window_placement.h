// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>

namespace tavelin::dialog_geometry {

// Pixel geometry without a toolkit: screen coordinates for frames and work areas, client
// coordinates for controls.
struct Size {
    int width = 0;
    int height = 0;
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    [[nodiscard]] constexpr int Right() const { return left + width; }
    [[nodiscard]] constexpr int Bottom() const { return top + height; }
    [[nodiscard]] constexpr Size Extent() const { return {width, height}; }
    constexpr bool operator==(const Rect&) const = default;
};

// How far the system's frame (borders, caption) reaches out from the client area.
struct Frame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    [[nodiscard]] constexpr int Width() const { return left + right; }
    [[nodiscard]] constexpr int Height() const { return top + bottom; }
};

[[nodiscard]] bool Contains(const Rect& outer, const Rect& inner);
[[nodiscard]] bool Overlap(const Rect& a, const Rect& b);

struct Placement {
    Rect frame;         // the whole window, on the screen
    Size client;        // its inside
    bool fits = false;  // false: not even `minimum` fits; the frame is cut to the work area
};

// The client area a work area leaves for a window with `frame`.
[[nodiscard]] Size Room(const Rect& workArea, const Frame& frame);
// Where a window opens: its client `wanted` where the work area has room, each side on its
// own, less where not (not below `minimum`), and the whole frame centred on the work area.
[[nodiscard]] Placement PlaceCentred(Size wanted, Size minimum, const Frame& frame,
                                     const Rect& workArea);
// After a move to a monitor of another scale: the frame the system suggests, its client
// between `minimum` and what the work area has room for, moved inside the work area.
[[nodiscard]] Placement PlaceSuggested(const Rect& suggested, Size minimum, const Frame& frame,
                                       const Rect& workArea);
// The dpi, at most `dpi`, at which a window whose smallest client is `minimum` at `dpi` would
// fit the work area, supposing its inside scales with the dpi and its frame does not.
[[nodiscard]] int FittingDpi(int dpi, Size minimum, const Frame& frame, const Rect& workArea);

}  // namespace tavelin::dialog_geometry

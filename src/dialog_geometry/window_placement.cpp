// SPDX-License-Identifier: Apache-2.0
#include "dialog_geometry/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace tavelin::dialog_geometry {

namespace {

// Moves `extent` (already no larger than the area where it can be) to start at `start`, or
// as near as it can while staying inside [areaStart, areaStart + areaLength).
int KeepInside(int start, int extent, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - extent));
}

struct Point {
    int x = 0;
    int y = 0;
};

// Centred on the work area when there is no `wantedTopLeft`.
Placement Place(Size client, Size minimum, const Frame& frame, const Rect& workArea,
                std::optional<Point> wantedTopLeft) {
    const Size room = Room(workArea, frame);
    Placement placement;
    placement.fits = minimum.width <= room.width && minimum.height <= room.height;
    placement.client = {
        std::max(0, std::min(std::max(client.width, minimum.width), room.width)),
        std::max(0, std::min(std::max(client.height, minimum.height), room.height))};
    const Size outer{placement.client.width + frame.Width(),
                     placement.client.height + frame.Height()};
    const Point topLeft =
        wantedTopLeft.value_or(Point{workArea.left + (workArea.width - outer.width) / 2,
                                     workArea.top + (workArea.height - outer.height) / 2});
    placement.frame = {KeepInside(topLeft.x, outer.width, workArea.left, workArea.width),
                       KeepInside(topLeft.y, outer.height, workArea.top, workArea.height),
                       outer.width, outer.height};
    return placement;
}

}  // namespace

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.Right() && b.left < a.Right() && a.top < b.Bottom() && b.top < a.Bottom();
}

Size Room(const Rect& workArea, const Frame& frame) {
    return {workArea.width - frame.Width(), workArea.height - frame.Height()};
}

Placement PlaceCentred(Size wanted, Size minimum, const Frame& frame, const Rect& workArea) {
    return Place(wanted, minimum, frame, workArea, std::nullopt);
}

Placement PlaceSuggested(const Rect& suggested, Size minimum, const Frame& frame,
                         const Rect& workArea) {
    const Size client{suggested.width - frame.Width(), suggested.height - frame.Height()};
    return Place(client, minimum, frame, workArea, Point{suggested.left, suggested.top});
}

int FittingDpi(int dpi, Size minimum, const Frame& frame, const Rect& workArea) {
    const Size room = Room(workArea, frame);
    if (minimum.width <= room.width && minimum.height <= room.height) return dpi;
    if (minimum.width <= 0 || minimum.height <= 0 || room.width <= 0 || room.height <= 0) return 0;
    // The smaller of the two ratios, rounded down, in integers: dpi * room / minimum.
    const std::int64_t byWidth = std::int64_t{dpi} * room.width / minimum.width;
    const std::int64_t byHeight = std::int64_t{dpi} * room.height / minimum.height;
    return static_cast<int>(std::min({byWidth, byHeight, std::int64_t{dpi}}));
}

}  // namespace tavelin::dialog_geometry

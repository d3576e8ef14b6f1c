#pragma once

// Where things lie on the sprite sheet, in pixels from its top left.
namespace toeizan::sheet {

// Tile d (1..7) at x = 8(d - 1), row 0.
constexpr int tile_size = 8;

// The leaf, 8 x 8 at row 0: image, mask, and the scratch cell that holds the
// scene under the leaf. Each splits into halves 4 pixels wide.
constexpr int leaf_image_x = 56;
constexpr int leaf_mask_x = 64;
constexpr int leaf_scratch_x = 72;
constexpr int leaf_size = 8;
constexpr int half_width = 4;

// Player frame f, 32 x 32 at x = 32f.
constexpr int player_image_y = 8;
constexpr int player_mask_y = 40;
constexpr int player_size = 32;

}  // namespace toeizan::sheet

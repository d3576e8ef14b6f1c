// The input events the game reads with nextEvent(): the kind in the top
// byte, its value below. The same numbers are in
// game/platform/web/web_platform.cpp; a page test holds the two together.
export const KEY_DOWN = 1, KEY_UP = 2, POINTERS = 3, PAD = 4, LET_GO = 5;
export const REPEAT = 1 << 16;
export const ESC = 27, SPACE = 32;

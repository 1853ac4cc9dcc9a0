#pragma once

// Registers the program's own resources (stylesheet, font, images, the built-in keyboard layout). They
// are compiled into a static library, whose registration the linker would otherwise drop; safe to call
// any number of times.
void init_tavrine_resources();

#pragma once

// Simplex noise over Perlin's reference permutation, after the published reference implementation.
// Pure functions: same arguments, same value, in any thread. Roughly in [-1, 1].
float simplex_noise1(float x);
float simplex_noise2(float x, float y);
float simplex_noise3(float x, float y, float z);
float simplex_noise4(float x, float y, float z, float w);

// The permutation of 0..255 written twice (512 entries), for tests and for code that hashes alike.
extern const unsigned char simplex_noise_perm[512];

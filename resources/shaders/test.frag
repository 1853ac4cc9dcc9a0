#version 430 compatibility
// A check program of the OpenGL engines: output C is the texel of map A under the fragment scaled by B,
// output D is B in every channel. It reads by texel (the quads carry no texture coordinates).
uniform sampler2D A;
uniform float B;
out vec4 C;
out vec4 D;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    C = texelFetch(A, p, 0) * B;
    D = vec4(B);
}

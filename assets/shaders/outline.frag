#version 450
// A warm yellow that reads against the grass, the barn and the sky.

layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(1.0, 0.78, 0.15, 1.0);
}

#pragma once
// The GL codes a glTF file names its data by.

// accessor.componentType
inline constexpr int kGlUnsignedByte = 5121;
inline constexpr int kGlUnsignedShort = 5123;
inline constexpr int kGlUnsignedInt = 5125;
inline constexpr int kGlFloat = 5126;

// bufferView.target; 0: a view no vertex or index buffer reads (written without a target)
inline constexpr int kGlNoTarget = 0;
inline constexpr int kGlArrayBuffer = 34962;
inline constexpr int kGlElementArrayBuffer = 34963;

// mesh.primitive.mode; the default, so it is never written
inline constexpr int kGlTriangles = 4;

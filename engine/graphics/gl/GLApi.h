#pragma once

// The GL entry points and the few places where OpenGL 3.3 core and OpenGL ES 3.0 (WebGL 2) part.
// Desktop builds load GL through libepoxy; the web build links the browser's WebGL 2 directly.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#define KELO_GLES 1
#else
#include <epoxy/gl.h>
#endif

#include <string>

namespace Kelo
{

/// The shader sources are written for GLSL 3.30 core and begin with that version line. On GLES
/// the line becomes "#version 300 es" plus default precisions; everything after it stays as
/// written, so both targets compile the same text (shaders test GL_ES where they must differ).
inline std::string AdaptShaderSource(const std::string& source)
{
#ifdef KELO_GLES
    static const std::string desktop = "#version 330 core\n";
    if (source.rfind(desktop, 0) != 0)
        return source;
    return "#version 300 es\n"
           "precision highp float;\n"
           "precision highp int;\n"
           "precision highp sampler2D;\n"
           "precision highp samplerCube;\n"
           "precision highp sampler2DShadow;\n"
           "precision highp samplerCubeShadow;\n" +
           source.substr(desktop.size());
#else
    return source;
#endif
}

} // namespace Kelo

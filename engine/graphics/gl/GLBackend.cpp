/*
 * Carries out the engine's graphics calls on OpenGL 3.3 core or OpenGL ES 3.0. Drawing goes to an
 * offscreen back buffer or to cached render-target framebuffers, and Present copies the back
 * buffer to the window. Bindings and pipeline state are mirrored in member variables so that
 * repeated settings cost no GL call; code that touches GL directly must therefore update the
 * mirror or mark it invalid. Init has to succeed first, and the framebuffer, program, uniforms,
 * vertex attributes and state have to be set before Draw or DrawIndexed.
 */
#include "graphics/gl/GLBackend.h"

#include "core/Log.h"

#include "graphics/gl/GLApi.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// The anisotropy names come from an extension, so a GL header may lack them.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#ifdef KELO_GLES
// ES 3.0 has no border colour: border addressing falls back to clamping at the edge.
#define GL_CLAMP_TO_BORDER GL_CLAMP_TO_EDGE
#endif

namespace Kelo
{

namespace
{

// The format arguments of glTexImage2D: internal_ is how GL stores a texel, while format_ and
// type_ describe the pixels in client memory. Uploads and readbacks use the same pair, so
// ReadTexture returns the layout that UpdateTexture takes.
struct GLFormat
{
    GLenum internal_;
    GLenum format_;
    GLenum type_;
};

// The sRGB flag matters for FORMAT_RGB8 and FORMAT_RGBA8 only, where sampling then converts colour
// to linear. It changes the storage but not the client layout, so the same bytes can be uploaded
// either way. An unlisted format is treated as RGBA8.
GLFormat GetGLFormat(TextureFormat format, bool sRGB)
{
    switch (format)
    {
    case FORMAT_R8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case FORMAT_RG8:
        return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case FORMAT_RGB8:
        return {sRGB ? (GLenum)GL_SRGB8 : (GLenum)GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case FORMAT_RGBA8:
        return {sRGB ? (GLenum)GL_SRGB8_ALPHA8 : (GLenum)GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case FORMAT_R16F:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case FORMAT_RG16F:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case FORMAT_RGBA16F:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case FORMAT_R32F:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case FORMAT_RG32F:
        return {GL_RG32F, GL_RG, GL_FLOAT};
    case FORMAT_RGBA32F:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case FORMAT_D16:
        return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case FORMAT_D24:
        // The client side uses a 32-bit integer per texel although 24 bits are stored, so a
        // readback needs four bytes for each.
        return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    case FORMAT_D24S8:
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    case FORMAT_D32F:
        return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
    default:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

// The target for binding and for texture parameters, which address the cube as a whole. Calls that
// address a single image take GetGLImageTarget instead.
GLenum GetGLTarget(TextureTarget target)
{
    return target == TARGET_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// GL numbers the cube faces consecutively in the order +X, -X, +Y, -Y, +Z, -Z, so face 3 yields
// the -Y target. For a 2D texture the face is ignored.
GLenum GetGLImageTarget(TextureTarget target, unsigned face)
{
    return target == TARGET_CUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

GLenum GetGLPrimitive(PrimitiveType type)
{
    switch (type)
    {
    case TRIANGLE_LIST:
        return GL_TRIANGLES;
    case LINE_LIST:
        return GL_LINES;
    case POINT_LIST:
        return GL_POINTS;
    case TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    case LINE_STRIP:
        return GL_LINE_STRIP;
    case TRIANGLE_FAN:
        return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// The enum value is the index into the table, so the entries must stay in the order of
// CompareMode. A value past the end compares as GL_ALWAYS.
GLenum GetGLCompare(CompareMode mode)
{
    static const GLenum modes[] = {GL_ALWAYS, GL_EQUAL, GL_NOTEQUAL, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL};
    return mode < MAX_COMPAREMODES ? modes[mode] : GL_ALWAYS;
}

// The table follows the order of StencilOp, and op has to lie within it. The counting operations
// wrap: in an 8-bit stencil buffer 255 goes up to 0, and 0 goes down to 255.
GLenum GetGLStencilOp(StencilOp op)
{
    static const GLenum ops[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR_WRAP, GL_DECR_WRAP};
    return ops[op];
}

// Indexed by TextureAddressMode in the order of the enum; a value out of range repeats.
GLenum GetGLAddress(TextureAddressMode mode)
{
    static const GLenum modes[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
    return mode < MAX_ADDRESSMODES ? modes[mode] : GL_REPEAT;
}

// Turns the type GL reports for a uniform into the one SetUniform switches on. Types without a
// counterpart become SPT_UNKNOWN, which SetUniform ignores.
ShaderParameterType GetParameterType(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT:
        return SPT_FLOAT;
    case GL_FLOAT_VEC2:
        return SPT_VECTOR2;
    case GL_FLOAT_VEC3:
        return SPT_VECTOR3;
    case GL_FLOAT_VEC4:
        return SPT_VECTOR4;
    // Booleans and unsigned integers are set through the signed integer call as well, which GL
    // allows for bool but which makes this one case cover three GLSL types.
    case GL_INT:
    case GL_BOOL:
    case GL_UNSIGNED_INT:
        return SPT_INT;
    case GL_FLOAT_MAT3:
        return SPT_MATRIX3;
    // GLSL names columns first, so mat4x3 has four columns and three rows: the engine's matrix of
    // three rows by four columns.
    case GL_FLOAT_MAT4x3:
        return SPT_MATRIX3X4;
    case GL_FLOAT_MAT4:
        return SPT_MATRIX4;
    // Samplers of all listed shapes share one type, because the value set for them is just a
    // texture unit number, whatever they sample.
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return SPT_SAMPLER;
    default:
        return SPT_UNKNOWN;
    }
}

// How one vertex element is described to GL. integer_ selects the call that hands integers to the
// shader unconverted; normalized_ maps bytes from 0..255 to 0..1.
struct AttribFormat
{
    GLint components_;
    GLenum type_;
    GLboolean normalized_;
    bool integer_;
};

AttribFormat GetAttribFormat(VertexElementType type)
{
    switch (type)
    {
    case TYPE_INT:
        return {1, GL_INT, GL_FALSE, true};
    case TYPE_FLOAT:
        return {1, GL_FLOAT, GL_FALSE, false};
    case TYPE_VECTOR2:
        return {2, GL_FLOAT, GL_FALSE, false};
    case TYPE_VECTOR3:
        return {3, GL_FLOAT, GL_FALSE, false};
    case TYPE_VECTOR4:
        return {4, GL_FLOAT, GL_FALSE, false};
    // Without normalisation the shader sees a byte of 255 as 255.0; TYPE_UBYTE4_NORM below
    // delivers it as 1.0.
    case TYPE_UBYTE4:
        return {4, GL_UNSIGNED_BYTE, GL_FALSE, false};
    case TYPE_UBYTE4_NORM:
        return {4, GL_UNSIGNED_BYTE, GL_TRUE, false};
    default:
        return {3, GL_FLOAT, GL_FALSE, false};
    }
}

} // namespace

GLBackend::GLBackend() = default;

// Harmless after an explicit Shutdown, which clears context_ and returns early the second time.
GLBackend::~GLBackend()
{
    Shutdown();
}

// SDL reads these attributes when it creates the window and the context, so this has to run before
// the window is made; Init is too late for it.
void GLBackend::SetWindowAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
#ifdef KELO_GLES
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window's own framebuffer only receives the blit of our back buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Creates the context and brings GL and the mirrored state into agreement. On failure it returns
// false with the reason in error; if the context already exists by then, it stays in context_ for
// Shutdown to release.
bool GLBackend::Init(void* sdlWindow, int width, int height, bool present, std::string& error)
{
    window_ = sdlWindow;
    present_ = present;
    if (!window_)
    {
        error = "no window";
        return false;
    }
    context_ = SDL_GL_CreateContext(static_cast<SDL_Window*>(window_));
    if (!context_)
    {
        error = SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) != 0)
    {
        error = SDL_GetError();
        return false;
    }
#ifdef KELO_GLES
    // The context was asked for ES 3.0; SDL fails above when the browser has no WebGL 2.
    deviceInfo_ = std::string((const char*)glGetString(GL_RENDERER)) + " / " + (const char*)glGetString(GL_VERSION);
    GLint numExtensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &numExtensions);
    // The extension is matched by a part of its name, which covers the vendor prefixes.
    // maxAnisotropy_ keeps its initial value when nothing matches, and the GL query is made only
    // when the extension is there.
    for (GLint i = 0; i < numExtensions; ++i)
    {
        const char* name = (const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (name && std::strstr(name, "texture_filter_anisotropic"))
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);
    }
#else
    // epoxy reports the version as ten times the major plus the minor number, so 33 is 3.3. An ES
    // context is refused even with a high enough number.
    if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0)
    {
        error = "OpenGL 3.3 is not available (got version " + std::to_string(epoxy_gl_version()) + ")";
        return false;
    }
    // Swaps do not wait for the display's refresh; the pacing is left to WaitForPreviousFrame.
    SDL_GL_SetSwapInterval(0);

    deviceInfo_ = std::string((const char*)glGetString(GL_RENDERER)) + " / " + (const char*)glGetString(GL_VERSION);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);
#endif

    // The core profile draws only with a vertex array object bound. This one stays bound
    // throughout, so the attribute and index buffer mirrors always describe the same object.
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
#ifndef KELO_GLES
    // Both are always on in ES 3.0.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glEnable(GL_PROGRAM_POINT_SIZE);
#endif
    // Clockwise triangles (as seen on screen) are front faces.
    glFrontFace(GL_CW);
    // Rows are tightly packed. With GL's default alignment of 4, a row of three RGB8 texels (9
    // bytes) would be read as 12 and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    CreateBackbuffer(width, height);
    if (!backbufferFbo_)
    {
        error = "could not create the back buffer";
        return false;
    }
    BindFramebufferObject(backbufferFbo_);
    // Sends every setting once, so that the mirror starts out equal to what GL really has.
    ForceState(PipelineState());
    return true;
}

// Releases what this class owns and then the context. The context is made current first because GL
// deletions act on the current one. It does nothing when no context exists.
void GLBackend::Shutdown()
{
    if (!context_)
        return;
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
    if (frameFence_)
        glDeleteSync(static_cast<GLsync>(frameFence_));
    frameFence_ = nullptr;
    for (auto& entry : framebuffers_)
        glDeleteFramebuffers(1, &entry.second);
    framebuffers_.clear();
    DestroyBackbuffer();
    if (vao_)
        glDeleteVertexArrays(1, &vao_);
    vao_ = 0;
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    // Objects still alive are gone together with the context, so the count starts again from zero.
    numObjects_ = 0;
}

// Builds the offscreen target: an RGBA8 texture for colour and a renderbuffer for depth and
// stencil. It replaces an existing one, and on failure leaves backbufferFbo_ at 0, which is what
// Init tests.
void GLBackend::CreateBackbuffer(int width, int height)
{
    DestroyBackbuffer();
    // A size of zero, as a minimised window may report, is raised to one pixel, since a
    // framebuffer with an empty attachment is incomplete.
    backbufferWidth_ = std::max(width, 1);
    backbufferHeight_ = std::max(height, 1);
    ActiveTexture(SCRATCH_UNIT);
    glGenTextures(1, &backbufferColor_);
    glBindTexture(GL_TEXTURE_2D, backbufferColor_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, backbufferWidth_, backbufferHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With only level 0 in use the texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binding was made directly on the scratch unit, so its mirror entry is brought into line
    // by hand.
    boundTextures_[SCRATCH_UNIT] = 0;
    glGenRenderbuffers(1, &backbufferDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, backbufferDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, backbufferWidth_, backbufferHeight_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &backbufferFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, backbufferFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backbufferColor_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, backbufferDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        KELO_LOGERROR("Graphics: back buffer framebuffer is incomplete");
        DestroyBackbuffer();
    }
    // Contents start defined: black and far depth.
    if (backbufferFbo_)
    {
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
#ifdef KELO_GLES
        glClearDepthf(1.0f);
#else
        glClearDepth(1.0);
#endif
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The scissor, masks and clear colour were set past the mirror. Marking it invalid makes
        // the next ApplyState send everything again.
        stateValid_ = false;
    }
    // This framebuffer was bound without BindFramebufferObject, so the next bind must not be
    // skipped.
    fboValid_ = false;
}

void GLBackend::DestroyBackbuffer()
{
    if (backbufferFbo_)
        glDeleteFramebuffers(1, &backbufferFbo_);
    if (backbufferColor_)
        glDeleteTextures(1, &backbufferColor_);
    if (backbufferDepth_)
        glDeleteRenderbuffers(1, &backbufferDepth_);
    backbufferFbo_ = backbufferColor_ = backbufferDepth_ = 0;
    fboValid_ = false;
}

// Recreates the back buffer only when the size really changes; the old contents are lost and the
// new ones start cleared.
void GLBackend::ResizeBackbuffer(int width, int height)
{
    if (!context_ || (width == backbufferWidth_ && height == backbufferHeight_))
        return;
    // Compared before the rebuild, which deletes the old framebuffer and may get another name for
    // the new one. Afterwards the back buffer is bound again only if it was bound before.
    const bool wasBackbuffer = currentFbo_ == backbufferFbo_;
    CreateBackbuffer(width, height);
    if (wasBackbuffer)
        BindFramebufferObject(backbufferFbo_);
}

// Binds for drawing and reading together, and skips the call when the framebuffer is already
// current. fboValid_ false means that GL's binding is unknown, whatever currentFbo_ says.
void GLBackend::BindFramebufferObject(unsigned fbo)
{
    if (fboValid_ && currentFbo_ == fbo)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    currentFbo_ = fbo;
    fboValid_ = true;
}

void GLBackend::WaitForPreviousFrame()
{
#ifndef KELO_GLES
    // (WebGL allows no blocking wait; there the browser paces the frames itself.)
    // At most one finished frame waits for the GPU: a software rasteriser that falls behind would
    // otherwise let frames queue up, each holding its command data and the renamed copies of the
    // buffers rewritten since, and peak memory would follow the machine's load.
    if (frameFence_)
    {
        // The flush bit makes sure the fence reaches the GPU, or the wait might never be
        // satisfied. It gives up after 1000000000 ns, one second, and the frame then goes on
        // regardless.
        glClientWaitSync(static_cast<GLsync>(frameFence_), GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync(static_cast<GLsync>(frameFence_));
    }
    // Marks the end of the commands issued so far; the next call waits for this point. So the CPU
    // is held back by the frame before, not by the one just finished.
    frameFence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
#endif
}

void GLBackend::Present()
{
    if (!context_)
        return;
    WaitForPreviousFrame();
    // Without a window to show, the commands are still flushed so that the GPU starts on them.
    if (!present_)
    {
        glFlush();
        return;
    }
    // The drawable is measured in pixels and can be larger than the window's nominal size on
    // high-density displays, in which case the blit scales.
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &drawableWidth, &drawableHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backbufferFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A blit obeys the scissor test, which would cut the picture. The mirror is told, so the next
    // state that wants the test turns it on again.
    glDisable(GL_SCISSOR_TEST);
    state_.scissorTest_ = false;
    glBlitFramebuffer(0, 0, backbufferWidth_, backbufferHeight_, 0, 0, drawableWidth, drawableHeight,
                      GL_COLOR_BUFFER_BIT, drawableWidth == backbufferWidth_ ? GL_NEAREST : GL_LINEAR);
    // Reading and drawing are now bound to different framebuffers, which currentFbo_ cannot
    // express, so the bind after the swap has to go through.
    fboValid_ = false;
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    BindFramebufferObject(backbufferFbo_);
}

// Copies the back buffer to dest as RGBA with the top row first. dest needs width * height * 4
// bytes, and the size given must equal that of the back buffer. The pixels are read before the
// rows are reversed in place.
bool GLBackend::ReadBackbuffer(int width, int height, unsigned char* dest)
{
    if (!context_ || !backbufferFbo_ || !dest || width != backbufferWidth_ || height != backbufferHeight_)
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backbufferFbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dest);
    // Only the read binding was changed, so restoring it makes currentFbo_ true again for both.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, currentFbo_);
    // GL rows run bottom-up; images run top-down.
    const size_t rowSize = (size_t)width * 4;
    std::vector<unsigned char> row(rowSize);
    // Swaps rows from the outside in. With height 5, rows 0 and 4 and rows 1 and 3 change places,
    // and the middle row 2 stays.
    for (int y = 0; y < height / 2; ++y)
    {
        unsigned char* a = dest + (size_t)y * rowSize;
        unsigned char* b = dest + (size_t)(height - 1 - y) * rowSize;
        std::memcpy(row.data(), a, rowSize);
        std::memcpy(a, b, rowSize);
        std::memcpy(b, row.data(), rowSize);
    }
    return glGetError() == GL_NO_ERROR;
}

// ---------------------------------------------------------------------------------------------------------------------
// Buffers

GPUHandle GLBackend::CreateBuffer(BufferKind kind, unsigned size, bool dynamic, const void* data)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (!buffer)
        return 0;
    // The copy target leaves the VAO's element binding and the array binding alone.
    const GLenum target = static_cast<GLenum>(GetUploadTarget(kind));
    glBindBuffer(target, buffer);
    // The usage is a hint to the driver and does not restrict updates. UpdateBuffer reads it back
    // when it renews the storage.
    glBufferData(target, size, data, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    // Storage that cannot be had is reported as handle 0, and the name is given back first so that
    // it does not leak.
    if (glGetError() == GL_OUT_OF_MEMORY)
    {
        glDeleteBuffers(1, &buffer);
        return 0;
    }
    ++numObjects_;
    return buffer;
}

void GLBackend::UpdateBuffer(BufferKind kind, GPUHandle buffer, unsigned offset, unsigned size, const void* data,
                             bool discard)
{
    const GLenum target = static_cast<GLenum>(GetUploadTarget(kind));
    glBindBuffer(target, buffer);
    // Respecifying the storage lets the driver give fresh memory while the GPU still reads the old
    // contents, so the CPU need not wait. The buffer is then exactly size bytes long. A partial
    // write keeps the storage and may have to wait.
    if (discard && offset == 0)
    {
        // glBufferData needs a usage, so the one chosen at creation is asked for and kept.
        GLint usage = GL_STATIC_DRAW;
        glGetBufferParameteriv(target, GL_BUFFER_USAGE, &usage);
        glBufferData(target, size, data, (GLenum)usage);
    }
    else
        glBufferSubData(target, offset, size, data);
    glBindBuffer(target, 0);
}

// Gives the binding point for uploads. It must be called before the bind it is meant for, since it
// may also mark the index buffer mirror invalid.
unsigned GLBackend::GetUploadTarget(BufferKind kind)
{
#ifdef KELO_GLES
    // WebGL fixes a buffer's kind at its first binding: an index buffer may never sit on another
    // target. Uploading through the element target unbinds the VAO's index buffer: bind it anew
    // at the next draw.
    if (kind == BUFFER_INDEX)
    {
        indexBufferValid_ = false;
        return GL_ELEMENT_ARRAY_BUFFER;
    }
#else
    (void)kind;
#endif
    return GL_COPY_WRITE_BUFFER;
}

void GLBackend::DestroyBuffer(BufferKind, GPUHandle buffer)
{
    if (!buffer)
        return;
    // An attribute left enabled would go on pointing at the deleted buffer. Also, GL may give the
    // same name to a new buffer, which the mirror would then take for the old one and skip the
    // setup.
    for (unsigned i = 0; i < MAX_ATTRIBUTES; ++i)
        if (attributeEnabled_[i] && attributes_[i].buffer_ == buffer)
        {
            glDisableVertexAttribArray(i);
            attributeEnabled_[i] = false;
        }
    // Deletion unbinds the buffer from the bound vertex array, so a later buffer with the same
    // name must really be bound.
    if (indexBuffer_ == buffer)
        indexBufferValid_ = false;
    glDeleteBuffers(1, &buffer);
    if (numObjects_)
        --numObjects_;
}

// ---------------------------------------------------------------------------------------------------------------------
// Textures

void GLBackend::ActiveTexture(unsigned unit)
{
    if (activeUnit_ != unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        activeUnit_ = unit;
    }
}

// Creating, updating and configuring textures goes through this unit of its own, so the textures
// bound for drawing on the other units stay as they are. It always binds, without asking the
// mirror.
void GLBackend::BindScratch(GPUHandle texture, TextureTarget target)
{
    ActiveTexture(SCRATCH_UNIT);
    glBindTexture(GetGLTarget(target), texture);
    boundTextures_[SCRATCH_UNIT] = texture;
    boundTargets_[SCRATCH_UNIT] = target;
}

// Allocates every level of every face without data and returns 0 on failure. The contents come
// later through UpdateTexture or GenerateMipmaps.
GPUHandle GLBackend::CreateTexture(const TextureDesc& desc)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture)
        return 0;
    BindScratch(texture, desc.target_);
    const GLFormat fmt = GetGLFormat(desc.format_, desc.sRGB_);
    const GLenum target = GetGLTarget(desc.target_);
    const unsigned faces = desc.target_ == TARGET_CUBE ? 6 : 1;
    for (unsigned level = 0; level < desc.levels_; ++level)
    {
        // Each level halves the one before but never goes below one texel: a 64 x 16 texture has 2
        // x 1 at level 5, where 16 >> 5 would give 0.
        const int w = std::max(desc.width_ >> level, 1);
        const int h = std::max(desc.height_ >> level, 1);
        for (unsigned face = 0; face < faces; ++face)
            glTexImage2D(GetGLImageTarget(desc.target_, face), (GLint)level, (GLint)fmt.internal_, w, h, 0, fmt.format_,
                         fmt.type_, nullptr);
    }
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // The highest level is an index, hence the minus one. A chain that stops early still counts as
    // complete, as GL then looks no further than this level.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)desc.levels_ - 1);
    // Complete at once even before sampler state arrives.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, desc.levels_ > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (glGetError() != GL_NO_ERROR)
    {
        // Takes the texture off the scratch unit before deleting it, so that the mirror does not
        // keep a dead name.
        BindScratch(0, desc.target_);
        glDeleteTextures(1, &texture);
        return 0;
    }
    ++numObjects_;
    return texture;
}

// Overwrites a rectangle of a level that CreateTexture has already allocated. desc must be the
// description used there, as it gives the target and the client format.
bool GLBackend::UpdateTexture(GPUHandle texture, const TextureDesc& desc, unsigned face, unsigned level, int x, int y,
                              int width, int height, const void* data)
{
    BindScratch(texture, desc.target_);
    const GLFormat fmt = GetGLFormat(desc.format_, desc.sRGB_);
    glTexSubImage2D(GetGLImageTarget(desc.target_, face), (GLint)level, x, y, width, height, fmt.format_, fmt.type_,
                    data);
    return glGetError() == GL_NO_ERROR;
}

// Reads a whole level in the client layout of its format, so dest must be large enough for all of
// it. On ES depth formats are refused, because they cannot be read back as colour.
bool GLBackend::ReadTexture(GPUHandle texture, const TextureDesc& desc, unsigned face, unsigned level, void* dest)
{
    const GLFormat fmt = GetGLFormat(desc.format_, desc.sRGB_);
#ifdef KELO_GLES
    // ES cannot read a texture directly: attach the level to a scratch framebuffer and read that.
    if (IsDepthFormat(desc.format_))
        return false;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GetGLImageTarget(desc.target_, face), texture,
                           (GLint)level);
    bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok)
    {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, std::max(desc.width_ >> level, 1), std::max(desc.height_ >> level, 1), fmt.format_,
                     fmt.type_, dest);
        ok = glGetError() == GL_NO_ERROR;
    }
    // The scratch framebuffer was bound for reading only. Putting the current one back keeps the
    // mirror right before the scratch object is deleted.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, currentFbo_);
    glDeleteFramebuffers(1, &fbo);
    return ok;
#else
    BindScratch(texture, desc.target_);
    glGetTexImage(GetGLImageTarget(desc.target_, face), (GLint)level, fmt.format_, fmt.type_, dest);
    return glGetError() == GL_NO_ERROR;
#endif
}

// Derives the levels above 0 from level 0, up to the maximum set in CreateTexture, so level 0 must
// be filled first. For a cube all faces are done in one call.
void GLBackend::GenerateMipmaps(GPUHandle texture, const TextureDesc& desc)
{
    BindScratch(texture, desc.target_);
    glGenerateMipmap(GetGLTarget(desc.target_));
}

// Sampler settings are stored in the texture itself, so they need setting only when they change
// and not at each bind.
void GLBackend::SetSamplerState(GPUHandle texture, const TextureDesc& desc, const SamplerDesc& sampler)
{
    BindScratch(texture, desc.target_);
    const GLenum target = GetGLTarget(desc.target_);
    // With a single level the plain filters are used, as a mipmap filter has nothing to choose
    // from.
    const bool mips = sampler.levels_ > 1;
    GLenum minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    switch (sampler.filter_)
    {
    case FILTER_NEAREST:
        minFilter = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        magFilter = GL_NEAREST;
        break;
    case FILTER_BILINEAR:
        minFilter = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        break;
    // Point sampling within a level but blending between levels, which keeps texels sharp while
    // the anisotropy set below reduces shimmer at a slant.
    case FILTER_NEAREST_ANISOTROPIC:
        minFilter = mips ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST;
        magFilter = GL_NEAREST;
        break;
    default:
        minFilter = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        break;
    }
    // Depth textures with comparison filter linearly for smoother shadow edges.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, (GLint)magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, (GLint)GetGLAddress(sampler.address_[COORD_U]));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, (GLint)GetGLAddress(sampler.address_[COORD_V]));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, (GLint)GetGLAddress(sampler.address_[COORD_W]));
#ifndef KELO_GLES
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, sampler.borderColor_);
#endif
    if (maxAnisotropy_ > 1.0f)
    {
        const bool aniso = sampler.filter_ == FILTER_ANISOTROPIC || sampler.filter_ == FILTER_NEAREST_ANISOTROPIC;
        // A request for 16 on a device that offers 8 becomes 8. Other filters set 1 explicitly,
        // since the texture may have had a higher value before.
        const float level = aniso ? std::clamp((float)sampler.anisotropy_, 1.0f, maxAnisotropy_) : 1.0f;
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    }
    if (IsDepthFormat(desc.format_))
    {
        // In comparison mode a lookup yields the result of reference <= stored depth instead of
        // the depth itself, as shadow samplers expect. Without it the raw depth is returned.
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, sampler.shadowCompare_ ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

void GLBackend::DestroyTexture(GPUHandle texture, const TextureDesc&)
{
    if (!texture)
        return;
    // The inclusive bound covers one slot more than BindTexture accepts. GL unbinds a deleted
    // texture from its units; clearing the mirror keeps a new texture with the same name from
    // being taken as bound.
    for (unsigned i = 0; i <= MAX_TEXTURE_UNITS; ++i)
        if (boundTextures_[i] == texture)
            boundTextures_[i] = 0;
    // Framebuffers that use the texture go with it.
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();)
    {
        // A framebuffer counts as a user if the texture is its depth or any of its colour
        // attachments.
        bool uses = it->first.depth_.texture_ == texture;
        for (const AttachmentDesc& c : it->first.color_)
            uses = uses || c.texture_ == texture;
        if (uses)
        {
            // Deleting the bound framebuffer would make GL fall back to the window's own, so the
            // back buffer is bound first.
            if (currentFbo_ == it->second)
            {
                BindFramebufferObject(backbufferFbo_);
            }
            glDeleteFramebuffers(1, &it->second);
            it = framebuffers_.erase(it);
        }
        else
            ++it;
    }
    glDeleteTextures(1, &texture);
    if (numObjects_)
        --numObjects_;
}

// Binds a texture for drawing, or clears the unit when texture is 0. Units outside the range are
// ignored, and a repeated bind costs no GL call.
void GLBackend::BindTexture(unsigned unit, GPUHandle texture, TextureTarget target)
{
    if (unit >= MAX_TEXTURE_UNITS)
        return;
    if (boundTextures_[unit] == texture && boundTargets_[unit] == target)
        return;
    ActiveTexture(unit);
    // To clear a unit, the target of the old texture is used and not the one passed in, because
    // that is where the texture is bound.
    if (!texture && boundTextures_[unit])
        glBindTexture(GetGLTarget(boundTargets_[unit]), 0);
    else if (texture)
    {
        // A unit holds one texture per target; clear the other so samplers see what was bound last.
        if (boundTextures_[unit] && boundTargets_[unit] != target)
            glBindTexture(GetGLTarget(boundTargets_[unit]), 0);
        glBindTexture(GetGLTarget(target), texture);
    }
    boundTextures_[unit] = texture;
    boundTargets_[unit] = target;
}

// ---------------------------------------------------------------------------------------------------------------------
// Shaders

GPUHandle GLBackend::CompileShader(ShaderType type, const std::string& source, std::string& log)
{
    GLuint shader = glCreateShader(type == VS ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (!shader)
    {
        log = "could not create a shader object";
        return 0;
    }
    const std::string adapted = AdaptShaderSource(source);
    const char* text = adapted.c_str();
    // A null length array tells GL that the text ends at its terminating zero. GL copies the
    // source, so the local string may go afterwards.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = 0, length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (!status)
    {
        // At least one character is reserved, so that data() has room for the terminating zero
        // even when the driver reports an empty log.
        std::string info(std::max(length, 1), '\0');
        glGetShaderInfoLog(shader, (GLsizei)info.size(), nullptr, info.data());
        // Cuts the buffer at the first zero, as the reported length includes the terminator.
        info.resize(std::strlen(info.c_str()));
        while (!info.empty() && (info.back() == '\n' || info.back() == ' '))
            info.pop_back();
        log = info.empty() ? "unknown compile error" : info;
        glDeleteShader(shader);
        return 0;
    }
    ++numObjects_;
    return shader;
}

void GLBackend::DestroyShader(GPUHandle shader)
{
    if (!shader)
        return;
    glDeleteShader(shader);
    if (numObjects_)
        --numObjects_;
}

// Links two compiled shaders and lists the uniforms and attributes that survived. If linking fails
// it returns 0 with the reason in log, and reflection is left unchanged.
GPUHandle GLBackend::LinkProgram(GPUHandle vs, GPUHandle ps, ProgramReflection& reflection, std::string& log)
{
    GLuint program = glCreateProgram();
    if (!program)
    {
        log = "could not create a program object";
        return 0;
    }
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    // The linked program no longer needs its shaders. Detaching them lets DestroyShader free them
    // at once, whatever becomes of the program.
    glDetachShader(program, vs);
    glDetachShader(program, ps);
    GLint status = 0, length = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (!status)
    {
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string info(std::max(length, 1), '\0');
        glGetProgramInfoLog(program, (GLsizei)info.size(), nullptr, info.data());
        info.resize(std::strlen(info.c_str()));
        log = info.empty() ? "unknown link error" : info;
        glDeleteProgram(program);
        return 0;
    }

    GLint count = 0, maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    // One buffer serves all names, so it is sized for the longest one.
    std::vector<char> name(std::max(maxLength, 1) + 1);
    for (GLint i = 0; i < count; ++i)
    {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, (GLuint)i, (GLsizei)name.size(), nullptr, &size, &type, name.data());
        ShaderUniformInfo info;
        // An array is reported once, with the suffix [0] in its name and its length in size; the
        // name is stored as GL gives it.
        info.name_ = name.data();
        info.location_ = glGetUniformLocation(program, name.data());
        if (info.location_ < 0)
            continue; // block members are not set one by one
        info.type_ = GetParameterType(type);
        info.arraySize_ = (unsigned)std::max(size, 1);
        reflection.uniforms_.push_back(info);
    }
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    name.assign(std::max(maxLength, 1) + 1, '\0');
    for (GLint i = 0; i < count; ++i)
    {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, (GLuint)i, (GLsizei)name.size(), nullptr, &size, &type, name.data());
        ShaderAttributeInfo info;
        info.name_ = name.data();
        // Built-in inputs such as gl_VertexID have location -1. They stay in the list, and
        // SetVertexAttributes skips bindings with a negative location.
        info.location_ = glGetAttribLocation(program, name.data());
        reflection.attributes_.push_back(info);
    }
    ++numObjects_;
    return program;
}

void GLBackend::DestroyProgram(GPUHandle program)
{
    if (!program)
        return;
    // GL delays the deletion of a program in use. Unbinding it also resets the mirror, so a new
    // program that gets the same name is really bound.
    if (currentProgram_ == program)
    {
        glUseProgram(0);
        currentProgram_ = 0;
    }
    glDeleteProgram(program);
    if (numObjects_)
        --numObjects_;
}

// Has to come before SetUniform and SetSamplerUniform, which write to the current program.
void GLBackend::UseProgram(GPUHandle program)
{
    if (program == currentProgram_)
        return;
    glUseProgram(program);
    currentProgram_ = program;
}

// Sets count consecutive elements of the given type from floats. A negative location or a count of
// zero is ignored, so a uniform the linker removed needs no special care. Samplers are not handled
// here but by SetSamplerUniform.
void GLBackend::SetUniform(int location, ShaderParameterType type, unsigned count, const float* data)
{
    if (location < 0 || !count)
        return;
    const GLsizei n = (GLsizei)count;
    switch (type)
    {
    case SPT_FLOAT:
        glUniform1fv(location, n, data);
        break;
    case SPT_VECTOR2:
        glUniform2fv(location, n, data);
        break;
    case SPT_VECTOR3:
        glUniform3fv(location, n, data);
        break;
    case SPT_VECTOR4:
        glUniform4fv(location, n, data);
        break;
    case SPT_INT:
    {
        // Integers arrive as floats and are converted one by one, dropping fractions: 2.9 becomes
        // 2. A float is exact for whole numbers up to 16777216.
        std::vector<GLint> ints(count);
        for (unsigned i = 0; i < count; ++i)
            ints[i] = (GLint)data[i];
        glUniform1iv(location, n, ints.data());
        break;
    }
    // Matrices arrive row-major; GL transposes them so shaders multiply M * v.
    case SPT_MATRIX3:
        glUniformMatrix3fv(location, n, GL_TRUE, data);
        break;
    // Each matrix takes 12 floats, three rows of four, which the transpose turns into the four
    // columns of three that GLSL expects.
    case SPT_MATRIX3X4:
        glUniformMatrix4x3fv(location, n, GL_TRUE, data);
        break;
    case SPT_MATRIX4:
        glUniformMatrix4fv(location, n, GL_TRUE, data);
        break;
    default:
        break;
    }
}

void GLBackend::SetSamplerUniform(int location, int unit)
{
    if (location >= 0)
        glUniform1i(location, unit);
}

// ---------------------------------------------------------------------------------------------------------------------
// Framebuffers, geometry and state

void GLBackend::SetFramebuffer(const FramebufferDesc& fb)
{
    if (fb.IsBackbuffer())
    {
        BindFramebufferObject(backbufferFbo_);
        return;
    }
    // Framebuffers are kept for each combination of attachments and found by comparing
    // descriptions in turn. DestroyTexture removes the entries that use a texture, so no entry
    // outlives its attachments.
    for (const auto& entry : framebuffers_)
        if (entry.first == fb)
        {
            BindFramebufferObject(entry.second);
            return;
        }

    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The new framebuffer is bound directly, so the mirror is set here to match.
    currentFbo_ = fbo;
    fboValid_ = true;
    GLenum drawBuffers[MAX_RENDERTARGETS];
    GLsizei numDrawBuffers = 0;
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
    {
        const AttachmentDesc& c = fb.color_[i];
        if (c.texture_)
        {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GetGLImageTarget(c.target_, c.face_),
                                   c.texture_, 0);
            // Output i of the shader goes to attachment i. A gap is filled with GL_NONE: with
            // textures in slots 0 and 2 the list is 0, none, 2 and the count is 3.
            drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
            numDrawBuffers = (GLsizei)i + 1;
        }
        else
            drawBuffers[i] = GL_NONE;
    }
    if (fb.depth_.texture_)
        glFramebufferTexture2D(GL_FRAMEBUFFER, fb.depthHasStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GetGLImageTarget(fb.depth_.target_, fb.depth_.face_), fb.depth_.texture_, 0);
    if (numDrawBuffers)
    {
        glDrawBuffers(numDrawBuffers, drawBuffers);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    else
    {
        // Depth-only passes (shadow maps) write no colour.
#ifdef KELO_GLES
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
#else
        glDrawBuffer(GL_NONE);
#endif
        glReadBuffer(GL_NONE);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        KELO_LOGERROR("Graphics: render target framebuffer is incomplete (status " + std::to_string(status) + ")");
    // Stored even when incomplete, so the error above is logged once for a combination and not at
    // each bind.
    framebuffers_.emplace_back(fb, fbo);
}

// Makes GL's attribute setup equal to the list. Attributes that already match are left alone, the
// others are set up, and those the list no longer names are switched off.
void GLBackend::SetVertexAttributes(const std::vector<VertexAttributeBinding>& bindings)
{
    bool used[MAX_ATTRIBUTES]{};
    // A value that stands for no buffer, so the first attribute that needs setting always binds
    // its own. Elements from the same buffer then share one bind.
    GLuint boundArray = ~0u;
    for (const VertexAttributeBinding& b : bindings)
    {
        if (b.location_ < 0 || b.location_ >= (int)MAX_ATTRIBUTES)
            continue;
        const unsigned loc = (unsigned)b.location_;
        used[loc] = true;
        if (attributeEnabled_[loc] && attributes_[loc] == b)
            continue;
        // GL records the buffer bound at this moment in the attribute, so the bind must come
        // before the pointer call. Afterwards the array binding no longer matters.
        if (boundArray != b.buffer_)
        {
            glBindBuffer(GL_ARRAY_BUFFER, b.buffer_);
            boundArray = b.buffer_;
        }
        const AttribFormat f = GetAttribFormat(b.type_);
        const void* offset = reinterpret_cast<const void*>((uintptr_t)b.offset_);
        // The integer call is needed for shader inputs declared as int; through the other one the
        // values would arrive converted to float.
        if (f.integer_)
            glVertexAttribIPointer(loc, f.components_, f.type_, (GLsizei)b.stride_, offset);
        else
            glVertexAttribPointer(loc, f.components_, f.type_, f.normalized_, (GLsizei)b.stride_, offset);
        // A divisor of 1 advances the attribute once per instance, 0 once per vertex. It is set
        // both ways because the location may have served the other kind before.
        glVertexAttribDivisor(loc, b.perInstance_ ? 1 : 0);
        if (!attributeEnabled_[loc])
            glEnableVertexAttribArray(loc);
        attributeEnabled_[loc] = true;
        attributes_[loc] = b;
    }
    // An attribute left on from an earlier draw could make GL read a buffer that is too short for
    // this one.
    for (unsigned loc = 0; loc < MAX_ATTRIBUTES; ++loc)
        if (attributeEnabled_[loc] && !used[loc])
        {
            glDisableVertexAttribArray(loc);
            attributeEnabled_[loc] = false;
        }
}

// The binding belongs to the vertex array. indexBufferValid_ is cleared wherever that binding may
// have changed, which forces the bind even for the same buffer.
void GLBackend::SetIndexBuffer(GPUHandle buffer)
{
    if (indexBufferValid_ && indexBuffer_ == buffer)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    indexBuffer_ = buffer;
    indexBufferValid_ = true;
}

// For use when GL's real state is unknown: nothing is compared and everything is sent.
void GLBackend::ForceState(const PipelineState& state)
{
    stateValid_ = false;
    ApplyState(state);
}

// Sends the settings that differ from the mirrored state and then takes s over as the new mirror.
// While stateValid_ is false all settings count as different, since the mirror cannot be trusted.
void GLBackend::ApplyState(const PipelineState& s)
{
    const bool all = !stateValid_;
    PipelineState& c = state_;

    if (all || s.blendMode_ != c.blendMode_)
    {
        if (s.blendMode_ == BLEND_REPLACE)
            glDisable(GL_BLEND);
        else
        {
            glEnable(GL_BLEND);
            GLenum eq = GL_FUNC_ADD;
            switch (s.blendMode_)
            {
            case BLEND_ADD:
                glBlendFunc(GL_ONE, GL_ONE);
                break;
            case BLEND_MULTIPLY:
                glBlendFunc(GL_DST_COLOR, GL_ZERO);
                break;
            case BLEND_ALPHA:
                // Alpha has factors of its own so that coverage adds up: a source alpha of 0.5
                // over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. With the colour factors it would be 0.5.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case BLEND_ADDALPHA:
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                break;
            case BLEND_PREMULALPHA:
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case BLEND_INVDESTALPHA:
                // Weights by the alpha already in the target: at 0.25, the result is 0.75 of the
                // source and 0.25 of the target.
                glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
                break;
            case BLEND_SUBTRACT:
                glBlendFunc(GL_ONE, GL_ONE);
                // Reversed, the equation takes the source from the target: 0.5 in the target less
                // 0.3 from the source leaves 0.2.
                eq = GL_FUNC_REVERSE_SUBTRACT;
                break;
            case BLEND_SUBTRACTALPHA:
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                eq = GL_FUNC_REVERSE_SUBTRACT;
                break;
            default:
                glBlendFunc(GL_ONE, GL_ZERO);
                break;
            }
            // Set for every mode that blends, so a subtracting mode does not leave its equation
            // behind for the next one.
            glBlendEquation(eq);
        }
    }
    if (all || s.alphaToCoverage_ != c.alphaToCoverage_)
    {
        if (s.alphaToCoverage_)
            glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        else
            glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    if (all || s.colorWrite_ != c.colorWrite_)
    {
        const GLboolean w = s.colorWrite_ ? GL_TRUE : GL_FALSE;
        glColorMask(w, w, w, w);
    }
    if (all || s.cullMode_ != c.cullMode_)
    {
        if (s.cullMode_ == CULL_NONE)
            glDisable(GL_CULL_FACE);
        else
        {
            glEnable(GL_CULL_FACE);
            // Front faces are clockwise, so culling counter-clockwise ones is culling the back.
            glCullFace(s.cullMode_ == CULL_CCW ? GL_BACK : GL_FRONT);
        }
    }
    if (all || s.constantDepthBias_ != c.constantDepthBias_ || s.slopeScaledDepthBias_ != c.slopeScaledDepthBias_)
    {
        if (s.constantDepthBias_ != 0.0f || s.slopeScaledDepthBias_ != 0.0f)
        {
            // Constant bias is given in normalised depth; GL counts units of the 24-bit depth step.
            glEnable(GL_POLYGON_OFFSET_FILL);
#ifndef KELO_GLES
            glEnable(GL_POLYGON_OFFSET_LINE);
#endif
            // The factor is 2^24 - 1, the number of steps in a 24-bit depth range. A bias of
            // 0.0001 becomes about 1678 units.
            glPolygonOffset(s.slopeScaledDepthBias_, s.constantDepthBias_ * 16777215.0f);
        }
        else
        {
            glDisable(GL_POLYGON_OFFSET_FILL);
#ifndef KELO_GLES
            glDisable(GL_POLYGON_OFFSET_LINE);
#endif
        }
    }
    // The depth test is never turned off, because GL then stops depth writes too. A comparison
    // that always passes does the job of no test.
    if (all)
        glEnable(GL_DEPTH_TEST);
    if (all || s.depthTest_ != c.depthTest_)
        glDepthFunc(GetGLCompare(s.depthTest_));
    if (all || s.depthWrite_ != c.depthWrite_)
        glDepthMask(s.depthWrite_ ? GL_TRUE : GL_FALSE);
#ifndef KELO_GLES
    // ES draws filled polygons only.
    if (all || s.fillMode_ != c.fillMode_)
        glPolygonMode(GL_FRONT_AND_BACK, s.fillMode_ == FILL_SOLID       ? GL_FILL
                                         : s.fillMode_ == FILL_WIREFRAME ? GL_LINE
                                                                         : GL_POINT);
#endif
    if (all || s.scissorTest_ != c.scissorTest_)
    {
        if (s.scissorTest_)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    // The mirror holds the box last sent, so it can be compared even if the test was off in
    // between.
    if (s.scissorTest_ && (all || std::memcmp(s.scissor_, c.scissor_, sizeof s.scissor_) != 0))
        glScissor(s.scissor_[0], s.scissor_[1], s.scissor_[2], s.scissor_[3]);
    if (all || s.stencilTest_ != c.stencilTest_)
    {
        if (s.stencilTest_)
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
    }
    // The details are sent only while the test is on, so the mirror may hold values GL never
    // received. That is why turning the test on sends them all, even if they look unchanged.
    if (s.stencilTest_ && (all || !c.stencilTest_ || s.stencilTestMode_ != c.stencilTestMode_ ||
                           s.stencilRef_ != c.stencilRef_ || s.stencilCompareMask_ != c.stencilCompareMask_ ||
                           s.stencilPass_ != c.stencilPass_ || s.stencilFail_ != c.stencilFail_ ||
                           s.stencilZFail_ != c.stencilZFail_ || s.stencilWriteMask_ != c.stencilWriteMask_))
    {
        glStencilFunc(GetGLCompare(s.stencilTestMode_), (GLint)s.stencilRef_, s.stencilCompareMask_);
        glStencilOp(GetGLStencilOp(s.stencilFail_), GetGLStencilOp(s.stencilZFail_), GetGLStencilOp(s.stencilPass_));
        glStencilMask(s.stencilWriteMask_);
    }
#ifndef KELO_GLES
    // ES has no user clip distances (the shaders skip gl_ClipDistance there).
    if (all || s.clipPlane_ != c.clipPlane_)
    {
        if (s.clipPlane_)
            glEnable(GL_CLIP_DISTANCE0);
        else
            glDisable(GL_CLIP_DISTANCE0);
    }
#endif
    if (all || std::memcmp(s.viewport_, c.viewport_, sizeof s.viewport_) != 0)
        glViewport(s.viewport_[0], s.viewport_[1], s.viewport_[2], s.viewport_[3]);

    // The scissor box reaches GL only while the test is on, so the cache keeps the box GL really
    // has (unknown after a full reset); otherwise a later clear or clip of that box is skipped.
    int appliedScissor[4];
    std::memcpy(appliedScissor, c.scissor_, sizeof appliedScissor);
    // Say GL has a 100 x 100 box and a state arrives with the test off and a 50 x 50 box. The
    // mirror keeps 100 x 100, so a later state that enables 50 x 50 is seen as a change. After a
    // full reset, -1 matches no real box.
    const bool keepCachedBox = !all;
    c = s;
    if (!s.scissorTest_)
    {
        if (keepCachedBox)
            std::memcpy(c.scissor_, appliedScissor, sizeof appliedScissor);
        else
            c.scissor_[0] = c.scissor_[1] = c.scissor_[2] = c.scissor_[3] = -1;
    }
    stateValid_ = true;
}

// Clears the chosen buffers within the viewport of state. It goes through ApplyState, so the
// mirror knows of the changed scissor and masks and the next draw sets its own again. color is
// read only with CLEAR_COLOR.
void GLBackend::Clear(unsigned flags, const float* color, float depth, unsigned stencil, const PipelineState& state)
{
    // Clears cover the viewport only, whatever the masks and scissor say.
    PipelineState clearState = state;
    clearState.scissorTest_ = true;
    // The viewport does not limit glClear, but the scissor box does, so the viewport is used as
    // the box.
    std::memcpy(clearState.scissor_, state.viewport_, sizeof clearState.scissor_);
    // Masks apply to clears as well: with writing off, the clear would leave the buffer as it was.
    if (flags & CLEAR_COLOR)
        clearState.colorWrite_ = true;
    if (flags & CLEAR_DEPTH)
        clearState.depthWrite_ = true;
    ApplyState(clearState);
    GLbitfield bits = 0;
    if (flags & CLEAR_COLOR)
    {
        glClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH)
    {
#ifdef KELO_GLES
        glClearDepthf(depth);
#else
        glClearDepth(depth);
#endif
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL)
    {
        glClearStencil((GLint)stencil);
        glStencilMask(0xffffffffu);
        // The mask was set directly, so the mirror is updated; a state with a narrower mask and
        // the stencil test on will then be sent.
        state_.stencilWriteMask_ = 0xffffffffu;
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
}

void GLBackend::Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount)
{
    glDrawArrays(GetGLPrimitive(type), (GLint)vertexStart, (GLsizei)vertexCount);
}

// Chooses among three calls: instanced when instanceCount is not zero, ranged when the span of
// vertices is known, and plain otherwise. An indexSize other than 4 is read as 16-bit indices.
void GLBackend::DrawIndexed(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned indexSize,
                            unsigned minVertex, unsigned vertexCount, unsigned instanceCount)
{
    const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // With an index buffer bound, GL takes this pointer as a byte offset: starting at index 6 with
    // 2-byte indices gives 12. The cast widens first, so the product is formed in pointer size.
    const void* offset = reinterpret_cast<const void*>((uintptr_t)indexStart * indexSize);
    // The range in the second call includes its end: minVertex 100 with 50 vertices is 100 to 149.
    // A vertexCount of zero would make the end wrong, so it takes the plain call.
    if (instanceCount)
        glDrawElementsInstanced(GetGLPrimitive(type), (GLsizei)indexCount, indexType, offset, (GLsizei)instanceCount);
    else if (vertexCount)
        glDrawRangeElements(GetGLPrimitive(type), minVertex, minVertex + vertexCount - 1, (GLsizei)indexCount,
                            indexType, offset);
    else
        glDrawElements(GetGLPrimitive(type), (GLsizei)indexCount, indexType, offset);
}

} // namespace Kelo

/*
 * Gives the graphics tests a ready engine context, temporary resource files and small drawing
 * helpers. The fixture builds its subsystems in the constructor without opening a GL context, so a
 * test either runs headless or first calls StartGL through the skip macro. Files written to the
 * scratch directory are found by the resource cache ahead of the shipped data. The buffer and
 * shader helpers act on the fixture's Graphics, and the colour helpers compare screenshot pixels.
 */
#pragma once

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsModule.h"
#include "graphics/IndexBuffer.h"
#include "graphics/Shader.h"
#include "graphics/ShaderProgram.h"
#include "graphics/ShaderVariation.h"
#include "graphics/Texture2D.h"
#include "graphics/VertexBuffer.h"
#include "io/FileSystem.h"
#include "math/Color.h"
#include "math/Matrix3x4.h"
#include "math/Matrix4.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"

#include "LogCollector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Skips the calling test cleanly where no OpenGL 3.3 context can be created.
#define KELO_REQUIRE_GL(width, height)                                                                                 \
    if (!StartGL(width, height))                                                                                       \
    GTEST_SKIP() << "no OpenGL 3.3 context available"

namespace KeloTest
{

using namespace Kelo;

/// A scratch data directory searched before the shipped Data folder.
class ScratchData
{
public:
    explicit ScratchData(const std::string& name)
    {
        // The process id keeps parallel test processes apart, and clearing first drops files left
        // by a run that ended early.
        path_ = std::filesystem::temp_directory_path() / ("kelo_gfx_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchData() { std::filesystem::remove_all(path_); }
    // The trailing slash lets callers append a relative name directly.
    std::string Dir() const { return path_.string() + "/"; }
    void Write(const std::string& name, const std::string& text) const
    {
        // Parent directories are made on demand, so "Textures/Red.xml" works in an empty scratch
        // directory.
        std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

/// Context with log, file system, resource cache (scratch dir first, then the shipped Data) and Graphics.
class GraphicsFixture : public ::testing::Test
{
protected:
    GraphicsFixture()
        : context_(new Context()), scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        context_->RegisterSubsystem<Log>();
        Log::SetQuiet(true);
        context_->RegisterSubsystem<FileSystem>();
        ResourceModule::RegisterTypes(context_);
        GraphicsModule::RegisterTypes(context_);
        cache_ = context_->RegisterSubsystem<ResourceCache>();
        // The scratch directory comes first, so a test file hides a shipped one of the same name.
        cache_->SetResourceDirs({scratch_.Dir(), KELO_TEST_DATA_DIR});
        graphics_ = context_->RegisterSubsystem<Graphics>();
        log_ = MakeShared<LogCollector>(context_.Get());
    }
    ~GraphicsFixture() override { Log::SetQuiet(false); }

    /// Offscreen GL; false when no context can be had (the caller skips).
    bool StartGL(int width, int height)
    {
        return graphics_->SetMode(GraphicsMode::Offscreen, width, height, false, false);
    }

    /// Position (+ optional colour / uv) quad or triangle vertices.
    SharedPtr<VertexBuffer> MakeBuffer(const std::vector<float>& data, std::vector<VertexElement> elements)
    {
        SharedPtr<VertexBuffer> vb(new VertexBuffer(context_));
        unsigned size = VertexBuffer::UpdateOffsets(elements);
        // Vertex count is bytes over stride: 12 floats with a 12-byte position are 12 * 4 / 12 = 4
        // vertices. The elements must give a nonzero stride.
        EXPECT_TRUE(vb->SetSize((unsigned)(data.size() * 4 / size), elements));
        EXPECT_TRUE(vb->SetData(data.data()));
        return vb;
    }

    SharedPtr<IndexBuffer> MakeIndices(const std::vector<unsigned short>& indices)
    {
        SharedPtr<IndexBuffer> ib(new IndexBuffer(context_));
        EXPECT_TRUE(ib->SetSize((unsigned)indices.size(), false));
        EXPECT_TRUE(ib->SetData(indices.data()));
        return ib;
    }

    /// Sets the Basic shader with defines and identity transforms.
    bool UseBasic(const std::string& defines, const Color& color = Color::WHITE)
    {
        graphics_->SetShaders(graphics_->GetShader(VS, "Basic", defines), graphics_->GetShader(PS, "Basic", defines));
        // Without a program there is nothing to receive the parameters, so callers must check the
        // result before drawing.
        if (!graphics_->GetShaderProgram())
            return false;
        graphics_->SetShaderParameter(VSP_VIEWPROJ, Matrix4::IDENTITY);
        graphics_->SetShaderParameter(VSP_MODEL, Matrix3x4::IDENTITY);
        graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, color);
        return true;
    }

    // Members are destroyed in reverse order, so the log collector and scratch files go before
    // this reference to the context. The two raw pointers are borrowed from the context.
    SharedPtr<Context> context_;
    ScratchData scratch_;
    ResourceCache* cache_{};
    Graphics* graphics_{};
    SharedPtr<LogCollector> log_;
};

/// RGB of a screenshot pixel.
inline Color PixelAt(const Image& image, int x, int y)
{
    return image.GetPixel(x, y);
}

// Alpha is ignored. The default tolerance accepts a difference of two 8-bit steps per channel and
// rejects three.
inline bool Near(const Color& a, const Color& b, float eps = 2.5f / 255.0f)
{
    return std::abs(a.r_ - b.r_) <= eps && std::abs(a.g_ - b.g_) <= eps && std::abs(a.b_ - b.b_) <= eps;
}

} // namespace KeloTest

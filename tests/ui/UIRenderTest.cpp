#include "harness/TestHarness.h"

#include "graphics/Graphics.h"
#include "resource/Image.h"
#include "runtime/ModuleRegistry.h"
#include "ui/Sprite.h"
#include "ui/Text.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{

TEST(UIRenderTest, DrawsTopDownInWindowPixelsWithTextInk)
{
    ModuleRegistry::EnableModule("ui");
    TestHarness h(1.0f / 60.0f, GraphicsMode::Offscreen, 160, 90);
    if (!h.Start("_Empty"))
    {
        ModuleRegistry::DisableModule("ui");
        GTEST_SKIP() << "no offscreen GL here";
    }
    UI* ui = h.GetContext()->GetSubsystem<UI>();
    ASSERT_NE(ui, nullptr);
    auto* red = ui->GetRoot()->CreateChild<Sprite>();
    red->SetPosition(Vector2(10.0f, 10.0f));
    red->SetSize(40, 20);
    red->SetColor(Color(1.0f, 0.0f, 0.0f));
    auto* half = ui->GetRoot()->CreateChild<Sprite>();
    half->SetPosition(Vector2(100.0f, 60.0f));
    half->SetSize(20, 20);
    half->SetColor(Color(0.0f, 1.0f, 0.0f));
    half->SetOpacity(0.5f);
    auto* text = ui->GetRoot()->CreateChild<Text>();
    ASSERT_TRUE(text->SetFont("Fonts/Anonymous Pro.ttf", 30));
    text->SetText("W");
    text->SetPosition(60, 40);

    // A distance-field font draws through its own shader variation.
    auto* sdfText = ui->GetRoot()->CreateChild<Text>();
    ASSERT_TRUE(sdfText->SetFont("Fonts/BlueHighway.sdf", 24));
    sdfText->SetText("M");
    sdfText->SetPosition(120, 5);

    SharedPtr<Image> frame = h.StepAndCapture();
    ASSERT_NE(frame, nullptr);
    const Color inside = frame->GetPixel(20, 15);
    EXPECT_GT(inside.r_, 0.95f);
    EXPECT_LT(inside.g_, 0.05f);
    // Top-left origin: the mirrored row holds no red.
    EXPECT_LT(frame->GetPixel(20, 90 - 16).r_, 0.5f);
    // Opacity blends over what is below.
    const Color blended = frame->GetPixel(110, 70);
    EXPECT_NEAR(blended.g_, 0.5f, 0.06f);
    // The glyph puts bright ink inside the text's rectangle.
    int ink = 0;
    for (int y = text->GetScreenPosition().y_; y < text->GetScreenRect().bottom_; ++y)
        for (int x = text->GetScreenPosition().x_; x < text->GetScreenRect().right_; ++x)
            ink += frame->GetPixel(x, y).r_ > 0.8f;
    EXPECT_GT(ink, 20);
    int sdfInk = 0;
    for (int y = sdfText->GetScreenPosition().y_; y < Min(sdfText->GetScreenRect().bottom_, 90); ++y)
        for (int x = sdfText->GetScreenPosition().x_; x < Min(sdfText->GetScreenRect().right_, 160); ++x)
            sdfInk += frame->GetPixel(x, y).r_ > 0.8f;
    EXPECT_GT(sdfInk, 20);
    EXPECT_GE(ui->GetNumBatches(), 2u);
    h.Finish();
    ModuleRegistry::DisableModule("ui");
}

// A clipped widget followed by unclipped ones (a focused line edit under a chat history) must not
// leave the next frame's clear confined to the widget's clip box.
TEST(UIRenderTest, ClippedWidgetDoesNotConfineTheNextFramesClear)
{
    // The renderer clears a window no view covers; that clear is what must cover everything.
    ModuleRegistry::EnableModule("render");
    ModuleRegistry::EnableModule("ui");
    TestHarness h(1.0f / 60.0f, GraphicsMode::Offscreen, 160, 90);
    if (!h.Start("_Empty"))
    {
        ModuleRegistry::DisableModule("ui");
        ModuleRegistry::DisableModule("render");
        GTEST_SKIP() << "no offscreen GL here";
    }
    UI* ui = h.GetContext()->GetSubsystem<UI>();
    ASSERT_NE(ui, nullptr);
    auto* field = ui->GetRoot()->CreateChild<UIElement>();
    field->SetPosition(0, 70);
    field->SetSize(60, 20);
    field->SetClipChildren(true);
    auto* ink = field->CreateChild<Sprite>();
    ink->SetSize(100, 40); // sticks out of its parent, so its batch is clipped
    ink->SetColor(Color(0.0f, 0.0f, 1.0f));
    auto* history = ui->GetRoot()->CreateChild<Sprite>();
    history->SetPosition(Vector2(100.0f, 10.0f));
    history->SetSize(40, 20);
    history->SetColor(Color(1.0f, 0.0f, 0.0f));

    SharedPtr<Image> frame = h.StepAndCapture();
    ASSERT_NE(frame, nullptr);
    ASSERT_GT(frame->GetPixel(120, 20).r_, 0.95f);
    ASSERT_GT(frame->GetPixel(30, 80).b_, 0.95f);
    EXPECT_LT(frame->GetPixel(80, 80).b_, 0.5f); // clipped at the parent's right edge

    // The history moves: its old place must be cleared.
    history->SetPosition(Vector2(100.0f, 50.0f));
    frame = h.StepAndCapture();
    ASSERT_NE(frame, nullptr);
    EXPECT_LT(frame->GetPixel(120, 20).r_, 0.5f) << "last frame's pixels survived the clear";
    EXPECT_GT(frame->GetPixel(120, 60).r_, 0.95f);
    EXPECT_GT(frame->GetPixel(30, 80).b_, 0.95f);
    h.Finish();
    ModuleRegistry::DisableModule("ui");
    ModuleRegistry::DisableModule("render");
}

} // namespace

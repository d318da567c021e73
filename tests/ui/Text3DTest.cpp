// 3D text: layout through the UI's text, bounds and alignment, effects and their materials, the
// face-camera modes and fixed screen size, and persistence through the registered attributes.
#include "UITestSupport.h"

#include "graphics/Geometry.h"
#include "graphics/VertexBuffer.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/Viewport.h"
#include "resource/Image.h"
#include "runtime/ModuleRegistry.h"
#include "scene/Scene.h"
#include "scene/ValueAnimation.h"
#include "ui/Font.h"
#include "ui/Text3D.h"
#include "ui/UIBatch.h"

#include <cmath>

using namespace Kelo;

namespace
{

// Gives each test a fresh scene with one Text3D on the node "Label". No font or text is set, so a
// test must set both before it expects anything to be laid out.
class Text3DTest : public UITest
{
protected:
    // The base SetUp runs first, so its preparations are done before the scene is built from the
    // context.
    void SetUp() override
    {
        UITest::SetUp();
        scene_ = new Scene(GetContext());
        scene_->CreateComponent<Octree>();
        node_ = scene_->CreateChild("Label");
        text_ = node_->CreateComponent<Text3D>();
    }

    /// Vertex colours of the text's first batch, as laid out (effect copies first).
    std::vector<unsigned> BatchColors(unsigned batch = 0)
    {
        // Calls UpdateBatches by hand, since no frame is rendered here, so the result reflects the
        // setters called just before. An index past the last batch gives an empty vector, which
        // the callers' size checks catch.
        std::vector<unsigned> colors;
        FrameInfo frame;
        text_->UpdateBatches(frame);
        if (batch >= text_->GetBatches().size())
            return colors;
        Geometry* geometry = text_->GetBatches()[batch].geometry_;
        // Reads the CPU-side copy of the vertex buffer, so nothing has to come back from the GPU.
        // The cast relies on the buffer holding plain UIVertex records.
        const auto* vertices = reinterpret_cast<const UIVertex*>(geometry->GetVertexBuffer(0)->GetShadowData());
        // Stays within the range of this batch's geometry: a start of 12 and a count of 24 read
        // vertices 12 to 35.
        for (unsigned i = geometry->GetVertexStart(); i < geometry->GetVertexStart() + geometry->GetVertexCount(); ++i)
            colors.push_back(vertices[i].color);
        return colors;
    }

    // Keeps the scene alive, and with it the node and the component that the two raw pointers
    // below refer to.
    SharedPtr<Scene> scene_;
    Node* node_{nullptr};
    Text3D* text_{nullptr};
};

TEST_F(Text3DTest, LaysOutLikeTheUITextAndCentresOnItsNode)
{
    ASSERT_TRUE(text_->SetFont("Fonts/BlueHighway.sdf", 24.0f));
    text_->SetText("Mushroom 12");
    // The size is in text pixels, while the bounding box is in world units; PIXEL_WORLD_SIZE
    // converts between them.
    const IntVector2 size = text_->GetTextSize();
    EXPECT_GT(size.x_, 100);
    EXPECT_EQ(size.y_, text_->GetRowHeight());
    EXPECT_EQ(text_->GetNumRows(), 1u);

    // Top-left alignment hangs the block right of and below the origin.
    BoundingBox box = text_->GetBoundingBox();
    EXPECT_GE(box.min_.x_, -0.05f);
    EXPECT_LE(box.max_.y_, 0.05f);
    EXPECT_NEAR(box.max_.x_ - box.min_.x_, size.x_ * Text3D::PIXEL_WORLD_SIZE, 0.2f);

    text_->SetAlignment(HA_CENTER, VA_CENTER);
    box = text_->GetBoundingBox();
    // A box centred on the origin has mirrored limits, so each minimum is the negated maximum,
    // within a small tolerance.
    EXPECT_NEAR(box.min_.x_, -box.max_.x_, 0.1f);
    EXPECT_NEAR(box.min_.y_, -box.max_.y_, 0.1f);

    // Two rows double the height; row spacing scales it.
    text_->SetText("Two\nrows");
    EXPECT_EQ(text_->GetNumRows(), 2u);
    EXPECT_EQ(text_->GetTextSize().y_, 2 * text_->GetRowHeight());
    // Read before the spacing changes, as the base for the comparison.
    const int rowHeight = text_->GetRowHeight();
    text_->SetRowSpacing(2.0f);
    // Row heights are whole pixels, hence the tolerance of 1: a height of 28.6 would round to 29,
    // but doubled to 57 and not 58.
    EXPECT_NEAR(text_->GetRowHeight(), 2 * rowHeight, 1);

    // Word wrap breaks at the width in text pixels.
    text_->SetRowSpacing(1.0f);
    text_->SetText("one two three four five six");
    text_->SetWordwrap(true);
    text_->SetWidth(100);
    // The string has no line breaks of its own, so the extra rows can come from wrapping alone.
    EXPECT_GT(text_->GetNumRows(), 2u);
    // With word wrap on, the reported width is the one that was set.
    EXPECT_EQ(text_->GetTextSize().x_, 100);
}

// Covers both ways of having nothing to draw: text without a font, and a font with empty text.
TEST_F(Text3DTest, NothingToDrawWithoutTextOrFont)
{
    text_->SetText("No font");
    FrameInfo frame;
    text_->UpdateBatches(frame);
    EXPECT_TRUE(text_->GetBatches().empty());
    // A font that cannot be loaded is reported through the return value.
    EXPECT_FALSE(text_->SetFont("Fonts/Missing.ttf"));

    ASSERT_TRUE(text_->SetFont("Fonts/BlueHighway.sdf", 24.0f));
    text_->SetText("");
    text_->UpdateBatches(frame);
    EXPECT_TRUE(text_->GetBatches().empty());
    // Empty text leaves the box undefined, which differs from a box of zero size at the origin:
    // merging it elsewhere adds no point.
    EXPECT_FALSE(text_->GetBoundingBox().Defined());
    EXPECT_EQ(text_->GetTextSize(), IntVector2::ZERO);
}

TEST_F(Text3DTest, DistanceFieldEffectsAndBitmapEffects)
{
    // One combination of font and effect, with the shader define and the number of glyph copies it
    // must lead to.
    struct Case
    {
        const char* font;
        TextEffect effect;
        const char* define;
        /// Glyph copies drawn: the text plus its effect copies.
        unsigned copies;
    };
    // Distance field fonts leave the stroke to the shader and keep a single copy. A bitmap font
    // has to build it from geometry: eight effect copies and the text itself make 9.
    const Case cases[] = {
        {"Fonts/BlueHighway.sdf", TE_NONE, "SDFMAP", 1},
        // The shader draws the outline of a distance field; the shadow is a copy beneath.
        {"Fonts/BlueHighway.sdf", TE_STROKE, "STROKE", 1},
        {"Fonts/BlueHighway.sdf", TE_SHADOW, "SDFMAP", 2},
        {"Fonts/Anonymous Pro.ttf", TE_NONE, "ALPHAMAP", 1},
        {"Fonts/Anonymous Pro.ttf", TE_SHADOW, "ALPHAMAP", 2},
        {"Fonts/Anonymous Pro.ttf", TE_STROKE, "ALPHAMAP", 9},
    };
    const Color green(0.0f, 1.0f, 0.0f), grey(0.5f, 0.5f, 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.font) + " effect " + std::to_string(c.effect));
        // The same component serves all cases, so each one sets font and effect again and also
        // checks that nothing of the previous case lingers.
        ASSERT_TRUE(text_->SetFont(c.font, 24.0f));
        text_->SetText("AB");
        text_->SetColor(green);
        text_->SetEffectColor(grey);
        text_->SetTextEffect(c.effect);
        const std::vector<unsigned> colors = BatchColors();
        // Two glyphs of six vertices each, times the copies: 12, 24 or 108. This has to be an
        // ASSERT, because the loop below subtracts 12 from the unsigned size.
        ASSERT_EQ(colors.size(), 2u * 6u * c.copies);
        // Effect copies come first in the effect colour, the text last in its own.
        const unsigned textVertices = 12;
        // For a shadow, vertices 0 to 11 are grey and 12 to 23 green; for a bitmap stroke the
        // first 96 of 108 are grey. Drawing in this order puts the text on top of its effect.
        for (size_t i = 0; i < colors.size(); ++i)
            EXPECT_EQ(colors[i], (i < colors.size() - textVertices ? grey : green).ToUInt()) << i;
        Material* material = text_->GetBatchMaterial(0);
        ASSERT_TRUE(material);
        // Looks for a substring, so other defines may stand beside the expected one.
        EXPECT_NE(material->GetPixelShaderDefines().find(c.define), std::string::npos);
        // The effect colour is set on the material for each case, even for those without an
        // effect.
        EXPECT_EQ(material->GetShaderParameter("EffectColor").GetColor(), grey);
        // The material must sample the same glyph texture as the batch it stands for.
        EXPECT_EQ(material->GetTexture(TU_DIFFUSE), text_->GetBatches()[0].material_->GetTexture(TU_DIFFUSE));
    }
}

TEST_F(Text3DTest, CornerColoursBlendAcrossTheBlockAndOpacityGoesToTheMaterial)
{
    ASSERT_TRUE(text_->SetFont("Fonts/BlueHighway.sdf", 24.0f));
    // Eight equal glyphs in one row spread the vertices from the left edge to the right.
    text_->SetText("IIIIIIII");
    text_->SetColor(TC_TOPLEFT, Color::RED);
    text_->SetColor(TC_BOTTOMLEFT, Color::RED);
    text_->SetColor(TC_TOPRIGHT, Color::BLUE);
    text_->SetColor(TC_BOTTOMRIGHT, Color::BLUE);
    const std::vector<unsigned> colors = BatchColors();
    // Two glyphs' worth of vertices is the least that lets the first and last colour come from
    // different glyphs.
    ASSERT_GE(colors.size(), 12u);
    Color first, last;
    first.FromUInt(colors.front());
    last.FromUInt(colors.back());
    // Colours are blended by position and glyph edges need not touch the block's edge, so the test
    // asks which channel dominates and not for pure red or blue.
    EXPECT_GT(first.r_, first.b_);
    EXPECT_GT(last.b_, last.r_);

    // Opacity ends up in the alpha of the material's diffuse colour.
    text_->SetOpacity(0.25f);
    EXPECT_FLOAT_EQ(text_->GetBatchMaterial(0)->GetShaderParameter("MatDiffColor").GetColor().a_, 0.25f);
    // Colour changes rewrite the vertices, not the layout.
    text_->SetColor(Color::GREEN);
    // SetColor without a corner replaces all four. Opacity is still 0.25 here, so matching the
    // opaque green shows that it is not multiplied into the vertices as well.
    for (unsigned color : BatchColors())
        EXPECT_EQ(color, Color::GREEN.ToUInt());
}

// Both animations run over one second and are driven by scene updates, with no direct call to the
// setters.
TEST_F(Text3DTest, ColourAndOpacityAnimateThroughTheirAttributes)
{
    ASSERT_TRUE(text_->SetFont("Fonts/BlueHighway.sdf", 24.0f));
    text_->SetText("Pulse");
    SharedPtr<ValueAnimation> colour(new ValueAnimation(GetContext()));
    colour->SetKeyFrame(0.0f, Color::RED);
    colour->SetKeyFrame(1.0f, Color::BLUE);
    SharedPtr<ValueAnimation> fade(new ValueAnimation(GetContext()));
    fade->SetKeyFrame(0.0f, 1.0f);
    fade->SetKeyFrame(1.0f, 0.0f);
    ASSERT_TRUE(text_->SetAttributeAnimation("Color", colour, WM_CLAMP));
    ASSERT_TRUE(text_->SetAttributeAnimation("Opacity", fade, WM_CLAMP));
    // Halfway between the keys: red and blue mix to (0.5, 0, 0.5), and opacity falls from 1 to
    // 0.5.
    scene_->Update(0.5f);
    EXPECT_TRUE(text_->GetColor().Equals(Color(0.5f, 0.0f, 0.5f), 0.02f));
    EXPECT_NEAR(text_->GetOpacity(), 0.5f, 0.02f);
    // The time is now 1.5 s, past the last key at 1 s. Clamping holds the end values, blue and 0;
    // looping would be back at the halfway mix.
    scene_->Update(1.0f);
    // The vertices and the material follow the animated values.
    for (unsigned color : BatchColors())
        EXPECT_EQ(color, Color::BLUE.ToUInt());
    EXPECT_NEAR(text_->GetBatchMaterial(0)->GetShaderParameter("MatDiffColor").GetColor().a_, 0.0f, 1e-5f);
}

// GetDrawTransform is asked directly for one camera and one view size, so the modes are checked
// without rendering.
TEST_F(Text3DTest, FaceCameraModesTurnTheTextToEachCamera)
{
    ASSERT_TRUE(text_->SetFont("Fonts/BlueHighway.sdf", 24.0f));
    text_->SetText("Face");
    node_->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    // The node is turned away from the camera's rotation and scaled by 2. A mode that kept the
    // node's own turn, or lost its scale, would therefore show.
    node_->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));
    node_->SetScale(2.0f);
    Node* cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    cameraNode->SetPosition(Vector3(3.0f, 4.0f, 0.0f));
    cameraNode->SetRotation(Quaternion(20.0f, 15.0f, 0.0f));
    const IntVector2 view(1280, 720);

    // None keeps the node's own transform.
    EXPECT_TRUE(text_->GetDrawTransform(camera, view).Equals(node_->GetWorldTransform(), 1e-5f));

    text_->SetFaceCameraMode(FC_ROTATE_XYZ);
    Matrix3x4 world = text_->GetDrawTransform(camera, view);
    // The camera's rotation replaces that of the node and is not combined with it, while position
    // and scale still come from the node.
    EXPECT_TRUE(world.Rotation().EqualsRotation(cameraNode->GetWorldRotation(), 1e-4f));
    EXPECT_TRUE(world.Translation().Equals(node_->GetWorldPosition(), 1e-4f));
    EXPECT_NEAR(world.Scale().x_, 2.0f, 1e-4f);

    text_->SetFaceCameraMode(FC_ROTATE_Y);
    world = text_->GetDrawTransform(camera, view);
    // Takes over the camera's yaw of 15 degrees and leaves out its pitch of 20.
    EXPECT_TRUE(world.Rotation().EqualsRotation(Quaternion(0.0f, 15.0f, 0.0f), 1e-4f));

    // Look-at: the text's forward axis runs from the camera through the text.
    text_->SetFaceCameraMode(FC_LOOKAT_XYZ);
    world = text_->GetDrawTransform(camera, view);
    // From the camera at (3, 4, 0) to the text at (0, 0, 10) is (-3, -4, 10), which normalises to
    // about (-0.27, -0.36, 0.89). The camera's own rotation plays no part in this mode.
    const Vector3 toText = (node_->GetWorldPosition() - cameraNode->GetWorldPosition()).Normalized();
    EXPECT_TRUE((world.Rotation() * Vector3::FORWARD).Equals(toText, 1e-4f));

    // The bounds hold the text in any turn.
    const BoundingBox box = text_->GetWorldBoundingBox();
    // The diagonal of the local box times the node's scale of 2. The world box may be up to twice
    // this wide, enough for a turn about the node but no looser.
    const float radius = text_->GetBoundingBox().Size().Length() * 2.0f;
    EXPECT_TRUE(box.IsInside(node_->GetWorldPosition()) != OUTSIDE);
    EXPECT_LE(box.Size().x_, radius * 2.0f + 0.01f);
}

// Moves the text a hundredfold further away and measures the same stretch of it on the screen each
// time.
TEST_F(Text3DTest, FixedScreenSizeKeepsOneTextPixelOneScreenPixel)
{
    ASSERT_TRUE(text_->SetFont("Fonts/BlueHighway.sdf", 24.0f));
    text_->SetText("Size");
    text_->SetFixedScreenSize(true);
    text_->SetFaceCameraMode(FC_ROTATE_XYZ);
    Node* cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    // Set by hand to match the view size, since no viewport is involved. The conversion to pixels
    // below would be off with another ratio.
    camera->SetAspectRatio(1280.0f / 720.0f);
    const IntVector2 view(1280, 720);
    for (float distance : {3.0f, 30.0f, 300.0f})
    {
        node_->SetPosition(Vector3(0.0f, 0.0f, distance));
        // Asked for again after each move, because the scale that keeps the size fixed depends on
        // the distance.
        const Matrix3x4 world = text_->GetDrawTransform(camera, view);
        // 100 text pixels apart in the text's plane.
        const Vector3 a = world * Vector3(0.0f, 0.0f, 0.0f);
        const Vector3 b = world * Vector3(100.0f * Text3D::PIXEL_WORLD_SIZE, 0.0f, 0.0f);
        // WorldToScreenPoint gives fractions of the view, so the difference is multiplied by its
        // width: 100 px is 0.078125 of 1280.
        const float pixels = (camera->WorldToScreenPoint(b).x_ - camera->WorldToScreenPoint(a).x_) * 1280.0f;
        EXPECT_NEAR(pixels, 100.0f, 0.5f) << distance;
    }
}

// Sets the attributes, saves the scene as XML, loads it into a second scene and compares the two
// texts.
TEST_F(Text3DTest, AttributesSaveAndLoad)
{
    ASSERT_TRUE(text_->SetFont("Fonts/BlueHighway.sdf", 30.0f));
    text_->SetText("Saved\ntext");
    text_->SetAlignment(HA_RIGHT, VA_BOTTOM);
    text_->SetTextAlignment(HA_CENTER);
    text_->SetColor(Color(1.0f, 1.0f, 0.0f));
    // Comes after the plain SetColor, which would overwrite this corner if it were called later.
    text_->SetColor(TC_BOTTOMRIGHT, Color(0.0f, 0.0f, 1.0f, 0.5f));
    text_->SetTextEffect(TE_STROKE);
    text_->SetEffectColor(Color(0.5f, 0.5f, 0.5f));
    text_->SetFaceCameraMode(FC_ROTATE_Y);
    text_->SetFixedScreenSize(true);
    text_->SetOpacity(0.75f);

    VectorBuffer saved;
    ASSERT_TRUE(scene_->SaveXML(saved));
    const std::string xml(reinterpret_cast<const char*>(saved.GetData()), saved.GetSize());
    // Enum attributes are written by name and not by number, so these strings are part of the file
    // format.
    EXPECT_NE(xml.find("name=\"Text Effect\" value=\"Stroke\""), std::string::npos);
    EXPECT_NE(xml.find("name=\"Face Camera Mode\" value=\"Rotate Y\""), std::string::npos);
    // The font is stored as a reference, type and resource name, and is looked up again on
    // loading.
    EXPECT_NE(xml.find("Font;Fonts/BlueHighway.sdf"), std::string::npos);

    SharedPtr<Scene> loaded(new Scene(GetContext()));
    MemoryBuffer source(saved.GetData(), saved.GetSize());
    ASSERT_TRUE(loaded->LoadXML(source));
    Node* node = loaded->GetChild("Label");
    ASSERT_TRUE(node);
    auto* text = node->GetComponent<Text3D>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText(), "Saved\ntext");
    ASSERT_TRUE(text->GetFont());
    EXPECT_EQ(text->GetFont()->GetName(), "Fonts/BlueHighway.sdf");
    EXPECT_FLOAT_EQ(text->GetFontSize(), 30.0f);
    EXPECT_EQ(text->GetHorizontalAlignment(), HA_RIGHT);
    EXPECT_EQ(text->GetVerticalAlignment(), VA_BOTTOM);
    EXPECT_EQ(text->GetTextAlignment(), HA_CENTER);
    // This corner was set through the plain SetColor, the next one on its own, so the corners must
    // be stored separately.
    EXPECT_EQ(text->GetColor(TC_TOPLEFT), Color(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(text->GetColor(TC_BOTTOMRIGHT), Color(0.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(text->GetTextEffect(), TE_STROKE);
    EXPECT_EQ(text->GetEffectColor(), Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(text->GetFaceCameraMode(), FC_ROTATE_Y);
    EXPECT_TRUE(text->IsFixedScreenSize());
    EXPECT_FLOAT_EQ(text->GetOpacity(), 0.75f);
    // The first scene is still alive, so both layouts can be compared. Equal sizes show that the
    // loaded text was laid out again from its attributes.
    EXPECT_EQ(text->GetTextSize(), text_->GetTextSize());
}

// Drawn for real: a bitmap font through an orthographic camera (2D labels) grows with the zoom,
// and a distance-field outline shows the effect colour around the text colour.
TEST(Text3DRender, BitmapLabelsScaleWithTheZoomAndFieldOutlinesShowTheirColour)
{
    // The modules are enabled before the harness starts. The registry is shared by the whole
    // process, so both the skip path and the normal end disable them again, in reverse order.
    ModuleRegistry::EnableModule("render");
    ModuleRegistry::EnableModule("ui");
    TestHarness h(1.0f / 60.0f, GraphicsMode::Offscreen, 320, 180);
    if (!h.Start("_Empty"))
    {
        ModuleRegistry::DisableModule("ui");
        ModuleRegistry::DisableModule("render");
        GTEST_SKIP() << "no offscreen GL here";
    }
    Context* context = h.GetContext();
    SharedPtr<Scene> scene(new Scene(context));
    scene->CreateComponent<Octree>();
    Node* cameraNode = scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    // Without perspective the distance of 10 units does not affect the size, which leaves the zoom
    // as the one thing that changes it.
    camera->SetOrthographic(true);
    // One text pixel per screen pixel at zoom 1.
    camera->SetOrthoSize(180.0f * Text3D::PIXEL_WORLD_SIZE);
    context->GetSubsystem<Renderer>()->SetViewport(0, new Viewport(context, scene, camera));

    auto* label = scene->CreateChild("Flag")->CreateComponent<Text3D>();
    ASSERT_TRUE(label->SetFont("Fonts/Anonymous Pro.ttf", 15.0f));
    label->SetText("HHHH");
    label->SetAlignment(HA_CENTER, VA_CENTER);
    label->SetColor(Color(1.0f, 0.0f, 0.0f));

    // Measures from the leftmost to the rightmost red column, both included: columns 10 to 49 give
    // 40. In a 320 px frame without red the result is -320, which fails the comparisons.
    const auto redWidth = [](Image& frame)
    {
        int left = frame.GetWidth(), right = -1;
        for (int y = 0; y < frame.GetHeight(); ++y)
            for (int x = 0; x < frame.GetWidth(); ++x)
                if (frame.GetPixel(x, y).r_ > 0.5f)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    SharedPtr<Image> frame = h.StepAndCapture();
    ASSERT_TRUE(frame);
    const int width = redWidth(*frame);
    // The text size is compared with visible ink, which need not fill the glyph cells to the
    // pixel, hence a few pixels of slack.
    EXPECT_NEAR(width, label->GetTextSize().x_, 3);
    camera->SetZoom(2.0f);
    frame = h.StepAndCapture();
    ASSERT_TRUE(frame);
    // Zoom 2 doubles the width on the screen, and with it the error at the edges.
    EXPECT_NEAR(redWidth(*frame), 2 * width, 4);

    // Both texts are centred on the origin, so the first is switched off before the second is
    // drawn there.
    label->GetNode()->SetEnabled(false);
    camera->SetZoom(1.0f);
    auto* title = scene->CreateChild("Title")->CreateComponent<Text3D>();
    ASSERT_TRUE(title->SetFont("Fonts/BlueHighway.sdf", 60.0f));
    title->SetText("O");
    title->SetAlignment(HA_CENTER, VA_CENTER);
    title->SetColor(Color(1.0f, 1.0f, 0.0f));
    title->SetTextEffect(TE_STROKE);
    title->SetEffectColor(Color(0.0f, 0.0f, 1.0f));
    frame = h.StepAndCapture();
    ASSERT_TRUE(frame);
    int yellow = 0, blue = 0;
    for (int y = 0; y < frame->GetHeight(); ++y)
        for (int x = 0; x < frame->GetWidth(); ++x)
        {
            const Color c = frame->GetPixel(x, y);
            // Each comparison adds 0 or 1. Blended edge pixels, such as (0.5, 0.5, 0.5) between
            // yellow and blue, count as neither.
            yellow += c.r_ > 0.9f && c.g_ > 0.9f && c.b_ < 0.1f;
            blue += c.b_ > 0.9f && c.r_ < 0.1f;
        }
    // Lower limits are enough here: the fill and the outline must both be clearly present,
    // whatever the exact shape of the glyph.
    EXPECT_GT(yellow, 100);
    EXPECT_GT(blue, 50);
    h.Finish();
    ModuleRegistry::DisableModule("ui");
    ModuleRegistry::DisableModule("render");
}

} // namespace

// kelo_model_snapshots: draws the generated models with a tiny software rasteriser so they can be looked at
// before (or without) the real renderer. Back faces are painted magenta, so a wrong winding stands out.
// Usage: kelo_model_snapshots <Data folder> <output folder>

#include "AssetMath.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace AssetTest;

namespace
{

// Draws a fixed set of model views on the CPU and writes them as PNG sheets. main loads the
// models, the walk and the textures and lists the views as Shots; Sheet gives each Shot a square
// tile on one Canvas, poses the vertices and passes them to Draw geometry by geometry. Draw
// projects the triangles, settles visibility in a depth buffer and shades from the Texture. A tile
// has to be cleared before it is drawn, because that is what sets its depth to the far value.
struct Texture
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;

    // Picks the nearest texel and repeats the image outside 0 to 1: u = 1.25 and u = -0.75 both
    // become 0.25, column 64 of a 256 wide image. Without pixels it gives a light grey.
    Vector3 Sample(const Vector2& uv) const
    {
        if (rgb.empty())
            return Vector3(0.8f, 0.8f, 0.8f);
        float u = uv.x_ - std::floor(uv.x_), v = uv.y_ - std::floor(uv.y_);
        // For a tiny negative u the subtraction above can round to exactly 1, which would give
        // column w; the clamp keeps it on the last one.
        int x = std::clamp(int(u * w), 0, w - 1), y = std::clamp(int(v * h), 0, h - 1);
        const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
        return Vector3(p[0], p[1], p[2]) / 255.0f;
    }
};

// A file that can't be read leaves rgb empty and reports nothing, so the model is still drawn, in
// the grey of Sample.
Texture LoadTexture(const std::string& path)
{
    Texture t;
    int n;
    // The last argument asks for three channels whatever the file holds, which is the layout
    // Sample expects.
    unsigned char* data = stbi_load(path.c_str(), &t.w, &t.h, &n, 3);
    if (data)
    {
        t.rgb.assign(data, data + size_t(t.w) * t.h * 3);
        stbi_image_free(data);
    }
    return t;
}

/// An orthographic view looking along `forward` (left-handed: right = up x forward).
struct View
{
    Vector3 center;
    Vector3 forward;
    // Model units that fit in the height of a tile: 2.0 on a 256 pixel tile gives 128 pixels per
    // unit.
    float worldHeight;
};

class Canvas
{
public:
    Canvas(int w, int h) : w_(w), h_(h), color_(size_t(w) * h * 3, 0), depth_(size_t(w) * h) {}

    // Paints a vertical gradient, from 40 at the top to 79 at the bottom for a 320 pixel tile with
    // blue 20 higher, and resets the depth so that the first surface at a pixel wins.
    void Clear(int x0, int y0, int tw, int th)
    {
        for (int y = y0; y < y0 + th; ++y)
        {
            for (int x = x0; x < x0 + tw; ++x)
            {
                unsigned char* c = &color_[(size_t(y) * w_ + x) * 3];
                int shade = 40 + (y - y0) * 40 / th;
                c[0] = c[1] = (unsigned char)shade;
                c[2] = (unsigned char)(shade + 20);
                depth_[size_t(y) * w_ + x] = std::numeric_limits<float>::max();
            }
        }
    }

    void Draw(const std::vector<PosedVertex>& verts, const ModelIndexBuffer& ib, const ModelGeometryLod& lod,
              const Texture& tex, const View& view, int x0, int y0, int tw, int th, bool groundLine)
    {
        Vector3 fwd = view.forward.Normalized();
        // Looking along -Z this gives -X, so the character's left side appears on the right of the
        // picture. A view straight up or down would make the cross product zero and leave no
        // usable axis.
        Vector3 right = Vector3::UP.Cross(fwd).Normalized();
        Vector3 up = fwd.Cross(right);
        float scale = th / view.worldHeight;
        const Vector3 light = Vector3(-0.4f, -0.8f, 0.5f).Normalized();
        auto project = [&](const Vector3& p)
        {
            Vector3 d = p - view.center;
            // Image rows count downwards, hence the minus for y. The third component is the
            // distance along the view from the centre; it may be negative, since it just orders
            // surfaces.
            return Vector3(x0 + tw * 0.5f + d.Dot(right) * scale, y0 + th * 0.5f - d.Dot(up) * scale, d.Dot(fwd));
        };
        if (groundLine)
        {
            // Marks the row where the model's origin falls. No depth is written, so the model is
            // painted over the line.
            int gy = int(project(Vector3(0, 0, 0)).y_);
            for (int x = x0; x < x0 + tw && gy >= y0 && gy < y0 + th; ++x)
            {
                unsigned char* c = &color_[(size_t(gy) * w_ + x) * 3];
                c[0] = c[1] = c[2] = 160;
            }
        }
        for (unsigned i = lod.indexStart; i + 2 < lod.indexStart + lod.indexCount; i += 3)
        {
            const PosedVertex* v[3] = {&verts[ib.GetIndex(i)], &verts[ib.GetIndex(i + 1)], &verts[ib.GetIndex(i + 2)]};
            Vector3 faceN = (v[1]->position - v[0]->position).Cross(v[2]->position - v[0]->position);
            // With outward winding, a face whose normal points along the view is seen from behind.
            bool back = faceN.Dot(fwd) >= 0.0f;
            Vector3 s[3] = {project(v[0]->position), project(v[1]->position), project(v[2]->position)};
            // The pixel range is cut to the tile, so a model larger than its view can't spill into
            // the neighbouring one.
            int minX = std::max(x0, int(std::floor(std::min({s[0].x_, s[1].x_, s[2].x_}))));
            int maxX = std::min(x0 + tw - 1, int(std::ceil(std::max({s[0].x_, s[1].x_, s[2].x_}))));
            int minY = std::max(y0, int(std::floor(std::min({s[0].y_, s[1].y_, s[2].y_}))));
            int maxY = std::min(y0 + th - 1, int(std::ceil(std::max({s[0].y_, s[1].y_, s[2].y_}))));
            // Twice the signed area on screen. Dividing by it cancels the sign, so the weights are
            // positive inside the triangle for either winding and back faces get filled too. Near
            // zero the triangle is seen edge-on and is skipped before the division.
            float area = (s[1].x_ - s[0].x_) * (s[2].y_ - s[0].y_) - (s[2].x_ - s[0].x_) * (s[1].y_ - s[0].y_);
            if (std::fabs(area) < 1e-9f)
                continue;
            for (int y = minY; y <= maxY; ++y)
            {
                for (int x = minX; x <= maxX; ++x)
                {
                    float px = x + 0.5f, py = y + 0.5f;
                    // Weights of the three corners at the pixel centre. With an orthographic view
                    // they interpolate depth, normal and uv linearly, with no perspective
                    // correction.
                    float w0 = ((s[1].x_ - px) * (s[2].y_ - py) - (s[2].x_ - px) * (s[1].y_ - py)) / area;
                    float w1 = ((s[2].x_ - px) * (s[0].y_ - py) - (s[0].x_ - px) * (s[2].y_ - py)) / area;
                    float w2 = 1.0f - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0)
                        continue;
                    float z = w0 * s[0].z_ + w1 * s[1].z_ + w2 * s[2].z_;
                    float& d = depth_[size_t(y) * w_ + x];
                    if (z >= d)
                        continue;
                    d = z;
                    Vector3 col;
                    if (back)
                        col = Vector3(1, 0, 1);
                    else
                    {
                        Vector3 n = (v[0]->normal * w0 + v[1]->normal * w1 + v[2]->normal * w2).Normalized();
                        Vector2 uv = v[0]->uv * w0 + v[1]->uv * w1 + v[2]->uv * w2;
                        // light is the direction in which the light travels, so the normal is
                        // compared with its opposite. Brightness goes from 0.35 facing away to
                        // 0.35 + 0.65 = 1 facing the light.
                        float lit = 0.35f + 0.65f * std::max(0.0f, -n.Dot(light));
                        col = tex.Sample(uv) * lit;
                    }
                    unsigned char* c = &color_[(size_t(y) * w_ + x) * 3];
                    c[0] = (unsigned char)std::clamp(col.x_ * 255.0f, 0.0f, 255.0f);
                    c[1] = (unsigned char)std::clamp(col.y_ * 255.0f, 0.0f, 255.0f);
                    c[2] = (unsigned char)std::clamp(col.z_ * 255.0f, 0.0f, 255.0f);
                }
            }
        }
    }

    bool Save(const std::string& path) const
    {
        return stbi_write_png(path.c_str(), w_, h_, 3, color_.data(), w_ * 3) != 0;
    }

private:
    int w_, h_;
    std::vector<unsigned char> color_;
    std::vector<float> depth_;
};

// Points to a model, animation and texture owned by the caller, which must outlive the call to
// Sheet. A null anim gives the bind pose.
struct Shot
{
    const ModelData* model;
    const AnimationData* anim;
    float time;
    unsigned lod;
    const Texture* tex;
    View view;
};

bool Sheet(const std::string& path, const std::vector<Shot>& shots, int tile)
{
    Canvas canvas(tile * int(shots.size()), tile);
    for (size_t i = 0; i < shots.size(); ++i)
    {
        const Shot& s = shots[i];
        int x0 = int(i) * tile;
        canvas.Clear(x0, 0, tile, tile);
        std::vector<Matrix3x4> world;
        // A model without bones keeps the empty list, which makes PoseVertices return the vertices
        // unskinned.
        if (!s.model->bones.empty())
            world = ModelPose(*s.model, LocalPose(*s.model, s.anim, s.time));
        for (unsigned g = 0; g < s.model->geometries.size(); ++g)
        {
            // A level beyond the last falls back to the coarsest: asking for 2 on a geometry with
            // two levels draws level 1. It has to stay a reference, because the next statement
            // gets the index from its address.
            const ModelGeometryLod& lod =
                s.model->geometries[g].lods[std::min<size_t>(s.lod, s.model->geometries[g].lods.size() - 1)];
            unsigned l = unsigned(&lod - s.model->geometries[g].lods.data());
            std::vector<PosedVertex> verts = PoseVertices(*s.model, g, l, world);
            canvas.Draw(verts, s.model->indexBuffers[lod.indexBuffer], lod, *s.tex, s.view, x0, 0, tile, tile, true);
        }
    }
    bool ok = canvas.Save(path);
    std::printf("%s%s\n", path.c_str(), ok ? "" : " (failed)");
    return ok;
}

} // namespace

// Returns 2 for wrong arguments, 1 when a model or the walk can't be loaded or a sheet can't be
// written, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: kelo_model_snapshots <Data folder> <output folder>\n");
        return 2;
    }
    std::string data = std::string(argv[1]) + "/", out = std::string(argv[2]) + "/";
    // The order matters: the shots below pick models by position, from 0 for the plane to 5 for
    // Jack.
    const char* names[] = {"Plane", "Box", "Sphere", "Cylinder", "Mushroom", "Jack"};
    ModelData models[6];
    for (int i = 0; i < 6; ++i)
    {
        std::string error;
        if (!LoadModel(data + "Models/" + names[i] + ".mdl", models[i], &error))
        {
            std::fprintf(stderr, "%s: %s\n", names[i], error.c_str());
            return 1;
        }
    }
    AnimationData walk;
    std::string error;
    if (!LoadAnimation(data + "Models/Jack_Walk.ani", walk, &error))
    {
        std::fprintf(stderr, "Jack_Walk: %s\n", error.c_str());
        return 1;
    }
    Texture none, stone = LoadTexture(data + "Textures/StoneDiffuse.png");
    Texture mushroomTex = LoadTexture(data + "Textures/Mushroom.png"),
            jackTex = LoadTexture(data + "Textures/Jack.png");

    // The negative y looks down on the shape. The cylinder's shot flips it to look up from below
    // and show the underside.
    const Vector3 threeQuarter = Vector3(-0.6f, -0.45f, 0.7f);
    bool ok = true;
    // &= does not short-circuit, so one sheet that fails to save doesn't stop the others from
    // being drawn.
    ok &= Sheet(out + "primitives.png",
                {{&models[0], nullptr, 0, 0, &stone, {{0, 0, 0}, threeQuarter, 2.0f}},
                 {&models[1], nullptr, 0, 0, &stone, {{0, 0, 0}, threeQuarter, 2.0f}},
                 {&models[2], nullptr, 0, 0, &stone, {{0, 0, 0}, threeQuarter, 2.0f}},
                 {&models[3], nullptr, 0, 0, &stone, {{0, 0, 0}, Vector3(-0.6f, 0.45f, 0.7f), 2.0f}}},
                256);
    // The same view at levels 0, 1 and 2 for comparison, then the full level from below to show
    // the underside of the cap.
    ok &= Sheet(out + "mushroom.png",
                {{&models[4], nullptr, 0, 0, &mushroomTex, {{0, 0.75f, 0}, Vector3(0.3f, -0.35f, 1.0f), 2.0f}},
                 {&models[4], nullptr, 0, 1, &mushroomTex, {{0, 0.75f, 0}, Vector3(0.3f, -0.35f, 1.0f), 2.0f}},
                 {&models[4], nullptr, 0, 2, &mushroomTex, {{0, 0.75f, 0}, Vector3(0.3f, -0.35f, 1.0f), 2.0f}},
                 {&models[4], nullptr, 0, 0, &mushroomTex, {{0, 0.75f, 0}, Vector3(0.2f, 0.6f, 1.0f), 2.0f}}},
                320);
    // Front view: the character faces +Z, so the camera looks along -Z.
    ok &= Sheet(out + "jack_bind.png",
                {{&models[5], nullptr, 0, 0, &jackTex, {{0, 0.95f, 0}, Vector3(0, 0, -1), 2.1f}},
                 {&models[5], nullptr, 0, 0, &jackTex, {{0, 0.95f, 0}, Vector3(-1, 0, 0), 2.1f}},
                 {&models[5], nullptr, 0, 0, &jackTex, {{0, 0.95f, 0}, Vector3(0, 0, 1), 2.1f}},
                 {&models[5], nullptr, 0, 0, &jackTex, {{0, 0.95f, 0}, Vector3(-0.7f, -0.3f, -0.7f), 2.1f}}},
                320);
    // Eight phases an eighth of the cycle apart. The end of the clip is left out because it
    // repeats the start. At 240 pixels a tile each sheet is 1920 wide.
    std::vector<Shot> side, front;
    for (float t : {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f})
    {
        side.push_back({&models[5], &walk, t * walk.length, 0, &jackTex, {{0, 0.95f, 0}, Vector3(-1, 0, 0), 2.1f}});
        front.push_back(
            {&models[5], &walk, t * walk.length, 0, &jackTex, {{0, 0.95f, 0}, Vector3(-0.6f, -0.2f, -0.8f), 2.1f}});
    }
    ok &= Sheet(out + "jack_walk_side.png", side, 240);
    ok &= Sheet(out + "jack_walk_front.png", front, 240);
    // The last shot looks down from above; its 0.01 in z keeps the direction from being parallel
    // to the up axis, which Draw could not turn into a right axis.
    ok &= Sheet(out + "jack_detail.png",
                {{&models[5], &walk, 0.0f, 0, &jackTex, {{0, 0.95f, 0}, Vector3(-1, 0, 0), 2.0f}},
                 {&models[5], &walk, 0.3f * walk.length, 0, &jackTex, {{0, 0.95f, 0}, Vector3(-1, 0, 0), 2.0f}},
                 {&models[5], &walk, 0.3f * walk.length, 0, &jackTex, {{0, 0.95f, 0}, Vector3(0, 0, -1), 2.0f}},
                 {&models[5], &walk, 0.3f * walk.length, 0, &jackTex, {{0, 0.95f, 0}, Vector3(0, -1, 0.01f), 2.0f}}},
                480);
    return ok ? 0 : 1;
}

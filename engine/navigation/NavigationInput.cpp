/*
 * Turns the marked part of a scene into plain world-space triangles, area boxes and links for a
 * navigation mesh build. CollectNavigationInput first gathers the nodes that enabled marks reach,
 * without repeats, then passes them one by one to an InputCollector. The collector picks collision
 * shapes or static models as the source of a node's triangles, brings them into a common local
 * form and transforms that to world space. Model triangles are extracted once per model and shared
 * by its instances. The optional filter box drops triangle sources that lie outside it; areas and
 * links are added without that test.
 */
#include "navigation/NavigationInput.h"

#include "core/Context.h"
#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "math/Matrix3x4.h"
#include "navigation/NavArea.h"
#include "navigation/Navigable.h"
#include "navigation/NavigationDefs.h"
#include "navigation/OffMeshConnection.h"
#include "physics/CollisionShape.h"
#include "render/Model.h"
#include "render/StaticModel.h"
#include "render/StaticModelGroup.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Kelo
{

namespace
{

/// A model's first level of detail in its own space.
struct LocalTriangles
{
    std::vector<Vector3> vertices_;
    // Three indices into vertices_ per triangle, counted from the start of this object even when
    // several geometries were appended.
    std::vector<int> triangles_;
};

// Appends one geometry's triangles to out, and does nothing if it is no triangle list or its
// positions cannot be read. Calls can be chained on the same out, because new indices start at the
// number of vertices already there.
void AppendGeometry(const Geometry* geometry, LocalTriangles& out)
{
    if (!geometry || geometry->GetPrimitiveType() != TRIANGLE_LIST)
        return;
    const VertexBuffer* positions = nullptr;
    for (const SharedPtr<VertexBuffer>& vb : geometry->GetVertexBuffers())
    {
        // The vertices are read on the CPU, so a buffer without shadow data is passed over even if
        // it holds positions.
        if (vb && vb->GetShadowData() && vb->HasElement(SEM_POSITION))
        {
            positions = vb;
            break;
        }
    }
    if (!positions)
        return;
    const unsigned stride = positions->GetVertexSize();
    const unsigned offset = positions->GetElement(SEM_POSITION)->offset_;
    const unsigned char* vertexData = positions->GetShadowData();
    const unsigned vertexCount = positions->GetVertexCount();

    // Only the vertices the draw range uses are copied; indices are renumbered to them.
    std::vector<int> remap(vertexCount, -1);
    auto vertexIndex = [&](unsigned index) -> int
    {
        // The first use of a vertex copies it and notes its new index; later uses get the same
        // index back, so triangles go on sharing corners.
        if (remap[index] < 0)
        {
            remap[index] = static_cast<int>(out.vertices_.size());
            Vector3 v;
            // Positions sit at any byte offset within a vertex, so the bytes are copied instead of
            // read through a float pointer. This relies on x_, y_ and z_ lying next to each other.
            std::memcpy(&v.x_, vertexData + static_cast<size_t>(index) * stride + offset, sizeof(float) * 3);
            out.vertices_.push_back(v);
        }
        return remap[index];
    };

    const IndexBuffer* indexBuffer = geometry->GetIndexBuffer();
    if (indexBuffer && indexBuffer->GetShadowData())
    {
        const unsigned char* indexData = indexBuffer->GetShadowData();
        const bool large = indexBuffer->GetIndexSize() == 4;
        const unsigned end =
            std::min(geometry->GetIndexStart() + geometry->GetIndexCount(), indexBuffer->GetIndexCount());
        // An incomplete triangle at the end is dropped: with a start of 0 and an end of 8, i takes
        // 0 and 3, and indices 6 and 7 are left out.
        for (unsigned i = geometry->GetIndexStart(); i + 2 < end; i += 3)
        {
            unsigned idx[3];
            for (unsigned k = 0; k < 3; ++k)
            {
                if (large)
                    std::memcpy(&idx[k], indexData + (i + k) * 4, 4);
                else
                {
                    unsigned short s;
                    std::memcpy(&s, indexData + (i + k) * 2, 2);
                    idx[k] = s;
                }
            }
            // The three indices are checked before the first is added. A bad one would reach past
            // the end of remap, and a triangle added in part would shift the corners of those
            // after it.
            if (idx[0] >= vertexCount || idx[1] >= vertexCount || idx[2] >= vertexCount)
                continue;
            for (unsigned k = 0; k < 3; ++k)
                out.triangles_.push_back(vertexIndex(idx[k]));
        }
    }
    else if (!indexBuffer)
    {
        // Reached when the geometry has no index buffer, so vertices form triangles in their
        // stored order. An index buffer without shadow data leads to neither branch, since the
        // order would then be unknown.
        const unsigned end = std::min(geometry->GetVertexStart() + geometry->GetVertexCount(), vertexCount);
        for (unsigned i = geometry->GetVertexStart(); i + 2 < end; i += 3)
            for (unsigned k = 0; k < 3; ++k)
                out.triangles_.push_back(vertexIndex(i + k));
    }
}

// Lives for one collection. It appends to the input it was given and does not clear it, and both
// the input and the filter must outlive it.
class InputCollector
{
public:
    InputCollector(NavigationInput& input, const BoundingBox* filter) : input_(input), filter_(filter) {}

    void AddNode(Node* node)
    {
        if (!node->IsEnabled())
            return;
        // Physics shapes describe the walkable surface better than the drawn detail.
        bool hasShapes = false;
        for (CollisionShape* shape : node->GetComponents<CollisionShape>())
        {
            if (shape->IsEnabledEffective())
            {
                // Set before AddShape decides what to take, so a shape outside the filter still
                // rules out the models. A partial build thus makes the same choice between shapes
                // and models as a full one.
                hasShapes = true;
                AddShape(node, shape);
            }
        }
        if (!hasShapes)
        {
            for (StaticModel* model : node->GetComponents<StaticModel>())
            {
                // A model with bones is skipped, as its drawn form follows the skeleton and not
                // the stored vertices.
                if (!model->IsEnabledEffective() || !model->GetModel() || !model->GetModel()->GetBones().empty())
                    continue;
                // A group is a StaticModel too, so it has to be recognised here: its model is
                // placed at the instance nodes, not at the group's own node. Empty instance slots
                // are skipped.
                if (auto* group = dynamic_cast<StaticModelGroup*>(model))
                {
                    for (unsigned i = 0; i < group->GetNumInstanceNodes(); ++i)
                        if (Node* instance = group->GetInstanceNode(i))
                            AddModel(model->GetModel(), instance->GetWorldTransform());
                }
                else
                    AddModel(model->GetModel(), node->GetWorldTransform());
            }
        }
        for (NavArea* area : node->GetComponents<NavArea>())
        {
            if (area->IsEnabledEffective())
            {
                // The narrowing loses nothing, because SetAreaID keeps the id at or below
                // MAX_AREA_ID.
                const unsigned char id = static_cast<unsigned char>(area->GetAreaID());
                input_.areas_.push_back({area->GetWorldBoundingBox(), id});
            }
        }
        for (OffMeshConnection* link : node->GetComponents<OffMeshConnection>())
        {
            Node* end = link->GetEndPoint();
            if (!link->IsEnabledEffective() || !end)
                continue;
            NavigationInputLink l;
            // A link runs from the node that carries the component to its end point node; with no
            // end point there is nothing to connect and it was skipped above.
            l.start_ = node->GetWorldPosition();
            l.end_ = end->GetWorldPosition();
            l.radius_ = link->GetRadius();
            l.flags_ = static_cast<unsigned short>(link->GetMask());
            l.areaID_ = static_cast<unsigned char>(link->GetAreaID());
            l.bidirectional_ = link->IsBidirectional();
            input_.links_.push_back(l);
        }
    }

private:
    static Vector3 Vertex(const NavigationInputMesh& mesh, int index)
    {
        const float* v = mesh.vertices_.data() + static_cast<size_t>(index) * 3;
        return Vector3(v[0], v[1], v[2]);
    }

    bool Wanted(const BoundingBox& bounds) const { return !filter_ || filter_->IsInside(bounds) != OUTSIDE; }

    // Transforms the triangles to world space and adds them as one mesh. The bounds are tested
    // again here because they now come from the real vertices and can be tighter than the box the
    // caller tested.
    void AddLocal(const LocalTriangles& local, const Matrix3x4& transform)
    {
        if (local.triangles_.empty())
            return;
        NavigationInputMesh mesh;
        mesh.vertices_.reserve(local.vertices_.size() * 3);
        for (const Vector3& v : local.vertices_)
        {
            const Vector3 w = transform * v;
            mesh.bounds_.Merge(w);
            mesh.vertices_.insert(mesh.vertices_.end(), {w.x_, w.y_, w.z_});
        }
        if (!Wanted(mesh.bounds_))
            return;
        mesh.triangles_ = local.triangles_;
        for (size_t i = 0; i + 2 < mesh.triangles_.size(); i += 3)
        {
            const Vector3 a = Vertex(mesh, mesh.triangles_[i]);
            const Vector3 n =
                (Vertex(mesh, mesh.triangles_[i + 1]) - a).CrossProduct(Vertex(mesh, mesh.triangles_[i + 2]) - a);
            const float length = n.Length();
            // The cross product's length scales with the triangle's area, so the limit is scaled
            // by it as well. A normal within about 8 degrees of straight down counts as an
            // underside, and a triangle without area is left out.
            if (length > 0.0f && n.y_ < -0.99f * length)
                mesh.undersides_.push_back(static_cast<int>(i));
        }
        // Grows by accepted meshes alone, so with a filter these are the bounds of the part that
        // was taken, not of the scene.
        input_.bounds_.Merge(mesh.bounds_);
        input_.meshes_.push_back(std::move(mesh));
    }

    const LocalTriangles& GetModelTriangles(Model* model)
    {
        // try_emplace extracts a model on its first use, and an empty result is remembered too.
        // References into an unordered_map stay valid when later models are added.
        auto [it, added] = models_.try_emplace(model);
        if (added)
        {
            for (unsigned i = 0; i < model->GetNumGeometries(); ++i)
                AppendGeometry(model->GetGeometry(i, 0), it->second);
        }
        return it->second;
    }

    void AddModel(Model* model, const Matrix3x4& transform)
    {
        // Cheap rejection first: most sources lie outside a partial rebuild's box.
        if (!Wanted(model->GetBoundingBox().Transformed(transform)))
            return;
        AddLocal(GetModelTriangles(model), transform);
    }

    void AddShape(Node* node, CollisionShape* shape)
    {
        if (!Wanted(shape->GetWorldBoundingBox()))
            return;
        // The shape's place within the node. Its size is kept out of this matrix because the cases
        // below use it differently: as a scale for models, as edge lengths for boxes.
        const Matrix3x4 offset(shape->GetPosition(), shape->GetRotation(), Vector3::ONE);
        const Matrix3x4 transform = node->GetWorldTransform() * offset;
        switch (shape->GetShapeType())
        {
        case SHAPE_TRIANGLEMESH:
        case SHAPE_CONVEXHULL:
        {
            auto* cache = node->GetContext()->GetSubsystem<ResourceCache>();
            Model* model = cache ? cache->GetResource<Model>(shape->GetModelName()) : nullptr;
            if (model)
                AddLocal(GetModelTriangles(model),
                         transform * Matrix3x4(Vector3::ZERO, Quaternion::IDENTITY, shape->GetSize()));
            break;
        }
        case SHAPE_TERRAIN:
            if (const HeightfieldData* data = shape->GetHeightfieldData())
                AddHeightfield(*data,
                               Matrix3x4(node->GetWorldPosition(), node->GetWorldRotation(), Vector3::ONE) * offset);
            break;
        case SHAPE_STATICPLANE:
            // Infinite: nothing to walk on that a bounded mesh could hold.
            break;
        default:
        {
            // Boxes exactly; round shapes by their box (close enough for walkable ground).
            LocalTriangles box;
            // The bits of i choose the sign on each axis. With a size of (2, 4, 6), corner 5 has
            // bits 1 and 4 set and lies at (1, -2, 3).
            const Vector3 h = shape->GetSize() * 0.5f;
            for (int i = 0; i < 8; ++i)
                box.vertices_.emplace_back(i & 1 ? h.x_ : -h.x_, i & 2 ? h.y_ : -h.y_, i & 4 ? h.z_ : -h.z_);
            box.triangles_ = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                              2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
            // The triangles are wound so that their normals point outwards, which the underside
            // test in AddLocal depends on: an unturned box gets the entries 12 and 15, its two
            // bottom triangles.
            AddLocal(box, transform);
            break;
        }
        }
    }

    void AddHeightfield(const HeightfieldData& data, const Matrix3x4& transform)
    {
        // The second component of numVertices_ is the count along z. Fewer than two vertices on a
        // side make no cell, and too few heights would be read past their end.
        const int nx = data.numVertices_.x_;
        const int nz = data.numVertices_.y_;
        if (nx < 2 || nz < 2 || data.heights_.size() < static_cast<size_t>(nx) * nz)
            return;
        LocalTriangles grid;
        // Centres the grid on the origin: 3 vertices with a spacing of 2 give an offset of 2 and
        // lie at -2, 0 and 2.
        const float ox = 0.5f * static_cast<float>(nx - 1) * data.spacing_.x_;
        const float oz = 0.5f * static_cast<float>(nz - 1) * data.spacing_.z_;
        for (int z = 0; z < nz; ++z)
            for (int x = 0; x < nx; ++x)
                grid.vertices_.emplace_back(static_cast<float>(x) * data.spacing_.x_ - ox,
                                            data.heights_[static_cast<size_t>(z) * nx + x],
                                            static_cast<float>(z) * data.spacing_.z_ - oz);
        for (int z = 0; z + 1 < nz; ++z)
        {
            for (int x = 0; x + 1 < nx; ++x)
            {
                const int i = z * nx + x;
                // Splits a cell into two triangles that face up. With nx = 3, the first cell gives
                // 0, 3, 4 and 0, 4, 1.
                grid.triangles_.insert(grid.triangles_.end(), {i, i + nx, i + nx + 1, i, i + nx + 1, i + 1});
            }
        }
        AddLocal(grid, transform);
    }

    NavigationInput& input_;
    const BoundingBox* filter_;
    std::unordered_map<Model*, LocalTriangles> models_;
};

} // namespace

// Nodes count if an enabled mark sits on them or a recursive one sits above them, and this holds
// for areas and links as well as for geometry.
void CollectNavigationInput(Node* root, NavigationInput& input, const BoundingBox* filter)
{
    if (!root)
        return;
    std::vector<Node*> nodes;
    std::unordered_set<Node*> seen;
    auto add = [&](Node* node)
    {
        // Marks can overlap, for example on a house and on its door; without the set, the door
        // would be collected twice. The vector keeps the order of discovery, which the set alone
        // would lose.
        if (seen.insert(node).second)
            nodes.push_back(node);
    };
    std::vector<Navigable*> marks = root->GetComponents<Navigable>(true);
    for (Navigable* mark : marks)
    {
        if (!mark->IsEnabledEffective())
            continue;
        Node* node = mark->GetNode();
        add(node);
        if (mark->IsRecursive())
            for (Node* child : node->GetChildren(true))
                add(child);
    }
    InputCollector collector(input, filter);
    for (Node* node : nodes)
        collector.AddNode(node);
}

} // namespace Kelo

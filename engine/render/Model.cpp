/*
 * Turns parsed model data into GPU vertex buffers, index buffers and drawable geometries, and lets
 * code assemble or copy such a model. A load has two steps: BeginLoad parses the source into
 * loadData_, then EndLoad hands that to SetData, which creates the GPU objects. Geometries, their
 * centres and their bone mappings are parallel arrays under one index, with a second index for the
 * level of detail. To assemble a model by hand, set the number of geometries first, then the
 * levels, then store the geometries, because the setters reject indexes that are out of range.
 */
#include "render/Model.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "io/Deserializer.h"

#include <unordered_map>

namespace Kelo
{

namespace
{
// The switch has no default, so a compiler that checks enum coverage can point out a newly added
// type. The return after it catches a value outside the listed ones, such as a bad cast.
VertexElementType ToElementType(ModelElementType type)
{
    switch (type)
    {
    case ModelElementType::Float:
        return TYPE_FLOAT;
    case ModelElementType::Vector2:
        return TYPE_VECTOR2;
    case ModelElementType::Vector3:
        return TYPE_VECTOR3;
    case ModelElementType::Vector4:
        return TYPE_VECTOR4;
    case ModelElementType::UByte4:
        return TYPE_UBYTE4;
    case ModelElementType::UByte4Norm:
        return TYPE_UBYTE4_NORM;
    }
    return TYPE_VECTOR3;
}

// Maps by name rather than by casting the number, so the file's enum and the graphics enum may be
// ordered differently. A value outside the listed ones becomes a position.
VertexElementSemantic ToSemantic(ModelElementSemantic semantic)
{
    switch (semantic)
    {
    case ModelElementSemantic::Position:
        return SEM_POSITION;
    case ModelElementSemantic::Normal:
        return SEM_NORMAL;
    case ModelElementSemantic::Binormal:
        return SEM_BINORMAL;
    case ModelElementSemantic::Tangent:
        return SEM_TANGENT;
    case ModelElementSemantic::TexCoord:
        return SEM_TEXCOORD;
    case ModelElementSemantic::Color:
        return SEM_COLOR;
    case ModelElementSemantic::BlendWeights:
        return SEM_BLENDWEIGHTS;
    case ModelElementSemantic::BlendIndices:
        return SEM_BLENDINDICES;
    }
    return SEM_POSITION;
}

// Same pattern as the two mappings above; a value outside the listed ones is drawn as a triangle
// list.
PrimitiveType ToPrimitiveType(ModelPrimitiveType type)
{
    switch (type)
    {
    case ModelPrimitiveType::TriangleList:
        return TRIANGLE_LIST;
    case ModelPrimitiveType::LineList:
        return LINE_LIST;
    case ModelPrimitiveType::PointList:
        return POINT_LIST;
    case ModelPrimitiveType::TriangleStrip:
        return TRIANGLE_STRIP;
    case ModelPrimitiveType::LineStrip:
        return LINE_STRIP;
    case ModelPrimitiveType::TriangleFan:
        return TRIANGLE_FAN;
    }
    return TRIANGLE_LIST;
}
} // namespace

Model::Model(Context* context) : Resource(context)
{
}

Model::~Model() = default;

void Model::RegisterObject(Context* context)
{
    context->RegisterFactory<Model>();
}

bool Model::BeginLoad(Deserializer& source)
{
    // Starts from an empty ModelData so that nothing from an earlier load mixes with this one.
    loadData_ = ModelData();
    std::string error;
    if (!ReadModelData(source, loadData_, &error))
    {
        SetLoadError(error);
        return false;
    }
    return true;
}

bool Model::EndLoad()
{
    // The parsed copy is dropped whether or not SetData succeeds, since the GPU buffers have taken
    // what they need and keeping both would hold the data twice.
    const bool ok = SetData(loadData_);
    loadData_ = ModelData();
    return ok;
}

// Builds everything in local lists and assigns the members at the very end. A failure part way
// therefore leaves the model's previous contents in place, and the locals release the partly built
// buffers on return. Errors go through SetLoadError even when the caller is not EndLoad.
bool Model::SetData(const ModelData& data)
{
    std::string error;
    // This has to come first: the loops below use the buffer numbers in the data directly as
    // vector indexes and make no range check of their own.
    if (!ValidateModelData(data, &error))
    {
        SetLoadError(error);
        return false;
    }

    std::vector<SharedPtr<VertexBuffer>> vertexBuffers;
    unsigned memory = 0;
    for (const ModelVertexBuffer& src : data.vertexBuffers)
    {
        std::vector<VertexElement> elements;
        for (const ModelVertexElement& e : src.elements)
            elements.emplace_back(ToElementType(e.type), ToSemantic(e.semantic), e.index);
        SharedPtr<VertexBuffer> vb(new VertexBuffer(context_));
        if (!vb->SetSize(src.vertexCount, elements))
        {
            SetLoadError("could not create a vertex buffer");
            return false;
        }
        // The contents are uploaded as raw bytes, so both sides must agree on the stride. If the
        // buffer worked out 24 bytes per vertex where the file has 20, vertex 1 would be read from
        // byte 24 instead of byte 20 and every later one would drift further.
        if (vb->GetVertexSize() != src.GetVertexSize())
        {
            SetLoadError("vertex layout does not match the file's");
            return false;
        }
        // An empty buffer is kept, without an upload, because the geometries refer to buffers by
        // position in the list; leaving it out would shift the numbers after it.
        if (src.vertexCount)
            vb->SetData(src.data.data());
        memory += vb->GetDataSize();
        vertexBuffers.push_back(vb);
    }
    std::vector<SharedPtr<IndexBuffer>> indexBuffers;
    for (const ModelIndexBuffer& src : data.indexBuffers)
    {
        SharedPtr<IndexBuffer> ib(new IndexBuffer(context_));
        // The flag asks for 4-byte indices; another size in the data selects the smaller index
        // form.
        if (!ib->SetSize(src.indexCount, src.indexSize == 4))
        {
            SetLoadError("could not create an index buffer");
            return false;
        }
        if (src.indexCount)
            ib->SetData(src.data.data());
        memory += ib->GetDataSize();
        indexBuffers.push_back(ib);
    }

    std::vector<std::vector<SharedPtr<Geometry>>> geometries;
    std::vector<Vector3> centers;
    std::vector<std::vector<unsigned>> boneMappings;
    for (const ModelGeometry& src : data.geometries)
    {
        std::vector<SharedPtr<Geometry>> lods;
        // Levels keep the order they have in the data, so the level number given to GetGeometry is
        // the position in src.lods.
        for (const ModelGeometryLod& lod : src.lods)
        {
            SharedPtr<Geometry> geometry(new Geometry(context_));
            geometry->SetVertexBuffer(0, vertexBuffers[lod.vertexBuffer]);
            // A level without indices draws straight from its vertex range. It gets no index
            // buffer and an empty index range, and lod.indexBuffer is not looked at, so its value
            // does not matter there.
            if (lod.indexCount)
            {
                geometry->SetIndexBuffer(indexBuffers[lod.indexBuffer]);
                geometry->SetDrawRange(ToPrimitiveType(lod.primitiveType), lod.indexStart, lod.indexCount,
                                       lod.vertexStart, lod.vertexCount);
            }
            else
                geometry->SetDrawRange(ToPrimitiveType(lod.primitiveType), 0, 0, lod.vertexStart, lod.vertexCount);
            geometry->SetLodDistance(lod.distance);
            lods.push_back(geometry);
        }
        geometries.push_back(std::move(lods));
        centers.push_back(src.center);
        boneMappings.push_back(src.boneMapping);
    }

    // From here on nothing can report failure, so the new lists replace the old ones together and
    // geometries never end up beside buffers from a different data set.
    vertexBuffers_ = std::move(vertexBuffers);
    indexBuffers_ = std::move(indexBuffers);
    geometries_ = std::move(geometries);
    geometryCenters_ = std::move(centers);
    geometryBoneMappings_ = std::move(boneMappings);
    bones_ = data.bones;
    boundingBox_ = data.boundingBox;
    SetMemoryUse(memory);
    return true;
}

namespace
{
// Same layout, usage and contents; the source's CPU copy is where the contents come from.
SharedPtr<VertexBuffer> CopyVertexBuffer(Context* context, const VertexBuffer& src)
{
    // The shadow setting is copied before SetSize so that the storage is created with it already
    // in effect, and the copy can itself be cloned later if the source could.
    SharedPtr<VertexBuffer> copy(new VertexBuffer(context));
    copy->SetShadowed(src.IsShadowed());
    if (!copy->SetSize(src.GetVertexCount(), src.GetElements(), src.IsDynamic()))
        return nullptr;
    // A buffer with no vertices has no contents to copy, so a missing CPU copy is not an error for
    // it.
    if (src.GetVertexCount() && !copy->SetData(src.GetShadowData()))
        return nullptr;
    return copy;
}

// Works like CopyVertexBuffer, with the index width taking the place of the vertex layout.
SharedPtr<IndexBuffer> CopyIndexBuffer(Context* context, const IndexBuffer& src)
{
    SharedPtr<IndexBuffer> copy(new IndexBuffer(context));
    copy->SetShadowed(src.IsShadowed());
    if (!copy->SetSize(src.GetIndexCount(), src.GetIndexSize() == 4, src.IsDynamic()))
        return nullptr;
    if (src.GetIndexCount() && !copy->SetData(src.GetShadowData()))
        return nullptr;
    return copy;
}
} // namespace

SharedPtr<Model> Model::Clone(const std::string& cloneName) const
{
    SharedPtr<Model> clone(new Model(context_));
    clone->SetName(cloneName);
    // Buffers shared between levels of detail stay shared between the copies' levels.
    std::unordered_map<const VertexBuffer*, SharedPtr<VertexBuffer>> vertexCopies;
    // The maps go from source buffer to its copy. They also own the copies while the clone is
    // built, which keeps the raw pointers returned by the lambdas valid until the clone stores
    // them.
    std::unordered_map<const IndexBuffer*, SharedPtr<IndexBuffer>> indexCopies;
    // The lambdas clear this flag instead of returning early from Clone, so building carries on
    // with null buffers and the result is judged once, after the loops.
    bool ok = true;
    auto copyVertices = [&](const VertexBuffer* src) -> VertexBuffer*
    {
        if (!src)
            return nullptr;
        auto it = vertexCopies.find(src);
        if (it != vertexCopies.end())
            return it->second;
        // Checked before copying because the contents can come only from the CPU copy; an empty
        // buffer passes without one.
        if (src->GetVertexCount() && !src->GetShadowData())
        {
            ok = false;
            return nullptr;
        }
        SharedPtr<VertexBuffer> copy = CopyVertexBuffer(context_, *src);
        ok = ok && copy;
        // A failed copy is stored as null too, so the next geometry that uses this buffer finds
        // the entry and does not try again.
        vertexCopies[src] = copy;
        return copy;
    };
    auto copyIndices = [&](const IndexBuffer* src) -> IndexBuffer*
    {
        if (!src)
            return nullptr;
        auto it = indexCopies.find(src);
        if (it != indexCopies.end())
            return it->second;
        if (src->GetIndexCount() && !src->GetShadowData())
        {
            ok = false;
            return nullptr;
        }
        SharedPtr<IndexBuffer> copy = CopyIndexBuffer(context_, *src);
        ok = ok && copy;
        indexCopies[src] = copy;
        return copy;
    };

    // The model's own lists go first and keep their order. Geometries then find those copies in
    // the maps; a buffer that only a geometry refers to is copied when the loop below reaches it.
    for (const auto& vb : vertexBuffers_)
        clone->vertexBuffers_.push_back(SharedPtr<VertexBuffer>(copyVertices(vb)));
    for (const auto& ib : indexBuffers_)
        clone->indexBuffers_.push_back(SharedPtr<IndexBuffer>(copyIndices(ib)));
    clone->geometries_.resize(geometries_.size());
    for (size_t i = 0; i < geometries_.size(); ++i)
    {
        for (const SharedPtr<Geometry>& src : geometries_[i])
        {
            // Levels that were sized but not filled hold null. They are carried over as null so
            // that level numbers match between the model and its clone.
            if (!src)
            {
                clone->geometries_[i].push_back(nullptr);
                continue;
            }
            SharedPtr<Geometry> geometry(new Geometry(context_));
            for (unsigned j = 0; j < src->GetNumVertexBuffers(); ++j)
                geometry->SetVertexBuffer(j, copyVertices(src->GetVertexBuffer(j)));
            geometry->SetIndexBuffer(copyIndices(src->GetIndexBuffer()));
            geometry->SetDrawRange(src->GetPrimitiveType(), src->GetIndexStart(), src->GetIndexCount(),
                                   src->GetVertexStart(), src->GetVertexCount(), false);
            geometry->SetLodDistance(src->GetLodDistance());
            clone->geometries_[i].push_back(geometry);
        }
    }
    // The half-built clone is released on return, so the caller gets either a complete copy or
    // null.
    if (!ok)
    {
        KELO_LOGERROR("Model: cannot clone " + GetName() + ": a buffer has no CPU copy of its data");
        return nullptr;
    }
    clone->boundingBox_ = boundingBox_;
    clone->geometryCenters_ = geometryCenters_;
    clone->geometryBoneMappings_ = geometryBoneMappings_;
    clone->bones_ = bones_;
    clone->SetMemoryUse(GetMemoryUse());
    return clone;
}

// Checks the whole list before assigning, so one null entry leaves the old list untouched.
// Existing geometries are not changed and go on using the buffers they were given.
bool Model::SetVertexBuffers(const std::vector<SharedPtr<VertexBuffer>>& buffers)
{
    for (const auto& vb : buffers)
    {
        if (!vb)
        {
            KELO_LOGERROR("Model: null vertex buffer");
            return false;
        }
    }
    vertexBuffers_ = buffers;
    return true;
}

bool Model::SetIndexBuffers(const std::vector<SharedPtr<IndexBuffer>>& buffers)
{
    for (const auto& ib : buffers)
    {
        if (!ib)
        {
            KELO_LOGERROR("Model: null index buffer");
            return false;
        }
    }
    indexBuffers_ = buffers;
    return true;
}

void Model::SetNumGeometries(unsigned num)
{
    // The three arrays are resized together because one geometry index is used for all of them.
    // Entries below the new count keep their contents, and those above it are dropped.
    geometries_.resize(num);
    geometryCenters_.resize(num);
    geometryBoneMappings_.resize(num);
    // Every geometry has at least one level.
    for (auto& lods : geometries_)
    {
        if (lods.empty())
            lods.resize(1);
    }
}

bool Model::SetNumGeometryLodLevels(unsigned index, unsigned num)
{
    // Zero is refused to keep the rule that a geometry has at least one level.
    if (index >= geometries_.size() || num == 0)
    {
        KELO_LOGERROR("Model: bad geometry index or level count");
        return false;
    }
    // Added levels are null until SetGeometry fills them; lowering the count drops the last
    // levels.
    geometries_[index].resize(num);
    return true;
}

bool Model::SetGeometry(unsigned index, unsigned lodLevel, Geometry* geometry)
{
    if (index >= geometries_.size() || lodLevel >= geometries_[index].size())
    {
        KELO_LOGERROR("Model: geometry index or level out of bounds");
        return false;
    }
    // Null is accepted here and empties the slot, which Clone and GetNumTriangles both allow for.
    geometries_[index][lodLevel] = geometry;
    return true;
}

bool Model::SetGeometryCenter(unsigned index, const Vector3& center)
{
    if (index >= geometryCenters_.size())
        return false;
    geometryCenters_[index] = center;
    return true;
}

unsigned Model::GetNumGeometryLodLevels(unsigned index) const
{
    return index < geometries_.size() ? (unsigned)geometries_[index].size() : 0;
}

Geometry* Model::GetGeometry(unsigned index, unsigned lodLevel) const
{
    if (index >= geometries_.size() || lodLevel >= geometries_[index].size())
        return nullptr;
    return geometries_[index][lodLevel];
}

// An index out of range gives the shared zero vector rather than an error. Otherwise the reference
// points into the array, so do not hold it across SetNumGeometries or SetData.
const Vector3& Model::GetGeometryCenter(unsigned index) const
{
    return index < geometryCenters_.size() ? geometryCenters_[index] : Vector3::ZERO;
}

unsigned Model::GetNumTriangles() const
{
    unsigned total = 0;
    for (const auto& lods : geometries_)
    {
        // Coarser levels show the same surface again, so adding them would count it twice: levels
        // of 1000 and 400 add 1000. An empty first level adds nothing.
        if (!lods.empty() && lods[0])
            total += lods[0]->GetPrimitiveCount();
    }
    return total;
}

} // namespace Kelo

// Models (.mdl): the reader and its validation; an accepted model is indexed the way the renderer
// and the physics shapes index it, so a gap in the validation shows up as an out-of-bounds read.
#include "FuzzSupport.h"

#include "resource/ModelFormat.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryBuffer source(data, static_cast<unsigned>(size));
    ModelData model;
    if (!ReadModelData(source, model))
        return 0;
    volatile unsigned sum = 0;
    for (const ModelGeometry& geometry : model.geometries)
    {
        for (const ModelGeometryLod& lod : geometry.lods)
        {
            const ModelVertexBuffer& vb = model.vertexBuffers[lod.vertexBuffer];
            const unsigned stride = vb.GetVertexSize();
            if (lod.indexCount)
            {
                const ModelIndexBuffer& ib = model.indexBuffers[lod.indexBuffer];
                for (unsigned i = lod.indexStart; i < lod.indexStart + lod.indexCount; ++i)
                    sum += vb.data[size_t(ib.GetIndex(i)) * stride];
            }
            else if (lod.vertexCount)
                sum += vb.data[size_t(lod.vertexStart + lod.vertexCount - 1) * stride];
        }
    }
    return 0;
}

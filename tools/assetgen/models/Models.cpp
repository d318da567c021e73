// The 3D models of the gallery: simple primitives, the mushroom and the skinned character.

#include "Generators.h"

#include "models/Jack.h"
#include "models/ModelWriter.h"
#include "models/Mushroom.h"
#include "models/Shapes.h"

namespace Kelo::AssetGen
{

namespace
{

bool WriteStatic(const std::string& dataDir, const std::string& path, const std::vector<LodMesh>& lods)
{
    ModelWriter writer;
    writer.AddGeometry(lods);
    return writer.Write(dataDir, path);
}

bool WriteJack(const std::string& dataDir)
{
    const Rig& rig = GetJackRig();
    Mesh body = BuildJackMesh(JACK_SEGMENTS);
    ModelWriter writer(true);
    // This has to come before the bone mapping is filled, because geometries[0] does not exist
    // until then. The flag passed to the writer above makes it store weights and blend indices.
    writer.AddGeometry({{0.0f, body}, {JACK_COARSE_DISTANCE, BuildJackMesh(JACK_COARSE_SEGMENTS)}});
    // Bone bounds are measured on the full-detail body only, which is why that mesh is kept in a
    // variable.
    writer.SetBones(rig.ToModelBones(body));
    // Blend indices are global bone indices: the mapping is the identity.
    std::vector<unsigned>& mapping = writer.GetData().geometries[0].boneMapping;
    for (unsigned i = 0; i < rig.GetNumBones(); ++i)
        mapping.push_back(i);
    return writer.Write(dataDir, "Models/Jack.mdl");
}

} // namespace

bool GenerateModels(const std::string& dataDir)
{
    bool ok = true;
    // The &= always evaluates its right side, so one failed model does not stop the rest from
    // being written, yet the final result is still false.
    ok &= WriteStatic(dataDir, "Models/Plane.mdl", {{0.0f, MakePlane()}});
    ok &= WriteStatic(dataDir, "Models/Box.mdl", {{0.0f, MakeBox()}});
    ok &= WriteStatic(dataDir, "Models/Sphere.mdl", {{0.0f, MakeSphere(0.5f, 32, 16)}});
    ok &= WriteStatic(dataDir, "Models/Cylinder.mdl", {{0.0f, MakeCylinder(0.5f, 1.0f, 32)}});
    ok &= WriteStatic(dataDir, "Models/Mushroom.mdl", BuildMushroomLods());
    ok &= WriteJack(dataDir);
    return ok;
}

} // namespace Kelo::AssetGen

// kelo-assetgen: writes every generated binary asset under the Data folder given as its argument.

#include "Generators.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 || !argv[1][0])
    {
        std::fprintf(stderr, "usage: kelo-assetgen <data output folder>\n");
        return 2;
    }
    std::string dataDir = argv[1];
    if (dataDir.back() != '/')
        dataDir += '/';

    struct Step
    {
        const char* name;
        bool (*run)(const std::string&);
    };
    const Step steps[] = {
        {"models", Kelo::AssetGen::GenerateModels},     {"animations", Kelo::AssetGen::GenerateAnimations},
        {"textures", Kelo::AssetGen::GenerateTextures}, {"sounds", Kelo::AssetGen::GenerateSounds},
        {"music", Kelo::AssetGen::GenerateMusic},       {"fonts", Kelo::AssetGen::GenerateFonts},
        {"2d sprites", Kelo::AssetGen::GenerateSprites2D},
        {"2d physics sprites", Kelo::AssetGen::GeneratePhysicsSprites2D},
        {"2d particles", Kelo::AssetGen::GenerateParticles2D},
        {"2d tile map", Kelo::AssetGen::GenerateTileMap2D},
    };
    // Run every step even after a failure so that one broken generator does not hide the others' output.
    int failures = 0;
    for (const Step& step : steps)
    {
        if (!step.run(dataDir))
        {
            std::fprintf(stderr, "kelo-assetgen: generating %s failed\n", step.name);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

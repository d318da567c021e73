#pragma once
#include <string>
namespace Kelo::AssetGen {
// Each writes its files under dataDir (with trailing '/'), creating folders; false on failure.
bool GenerateModels(const std::string& dataDir);      // models developer
bool GenerateAnimations(const std::string& dataDir);  // models developer
bool GenerateTextures(const std::string& dataDir);    // media developer
bool GenerateSounds(const std::string& dataDir);      // media developer
bool GenerateMusic(const std::string& dataDir);       // media developer
bool GenerateFonts(const std::string& dataDir);       // media developer
bool GenerateSprites2D(const std::string& dataDir);   // 2D: aster, gold icon, imp
bool GeneratePhysicsSprites2D(const std::string& dataDir); // 2D physics: crate, ball
bool GenerateParticles2D(const std::string& dataDir); // 2D particles: sun, green spiral (.pex)
bool GenerateTileMap2D(const std::string& dataDir); // 2D tile map: isometric grass and water (.tmx, .tsx)
}

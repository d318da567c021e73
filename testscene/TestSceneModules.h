#pragma once

namespace Kelo
{

/// Makes every engine start in this process set up what the test scene uses: renderer, UI, audio
/// and network. Idempotent. The test scene has its own start-up, apart from the sample framework.
void RegisterTestSceneModules();

} // namespace Kelo

#include "host/SampleRegistry.h"

namespace Kelo
{

// Linked only while there is no samples library: every sample is listed as not built.
void RegisterAllSamples(SampleRegistry& /*registry*/)
{
}

} // namespace Kelo

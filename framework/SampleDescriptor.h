#pragma once

#include "core/Ptr.h"
#include "framework/ScreenJoystickPatch.h"

#include <string>
#include <vector>

namespace Kelo
{

class Application;
class Context;

/// Everything the gallery knows about one sample, written once at the top of the sample's .cpp
/// with KELO_SAMPLE. The gallery list in samples/CMakeLists.txt names the sample's files, which
/// builds them and puts the descriptor on the menu in that order; the host's list, the launcher,
/// the README's sample table and the sample's touch layout all read it from here.
struct SampleDescriptor
{
    using Factory = SharedPtr<Application> (*)(Context*);
    using TypeRegistration = void (*)(Context*);

    /// What the command line names (matched without regard to case).
    const char* id{""};
    const char* title{""};
    /// One line, capitalised, no full stop.
    const char* description{""};
    /// The engine features the sample shows, lower case ("physics", "shadows", "ui").
    std::vector<std::string> tags{};
    Factory factory{nullptr};
    /// How the sample adapts the base screen joystick layout; empty for none.
    ScreenJoystickPatch patch{};
    /// Object types of the sample's own (behaviours) that its scenes name. Sample::Setup hands them
    /// to the module registry, so the engine registers them once at start-up, after every engine
    /// module's types (which the engine registers itself).
    std::vector<TypeRegistration> types{};
};

/// The factory of a descriptor: KELO_SAMPLE(Name) = {..., .factory = &MakeSample<Name>, ...}.
template <class T> SharedPtr<Application> MakeSample(Context* context)
{
    return SharedPtr<Application>(new T(context));
}

} // namespace Kelo

/// Defines the descriptor NAMEDescriptor that the gallery list refers to by the sample's file name;
/// use inside namespace Kelo, followed by its initialiser.
#define KELO_SAMPLE(NAME)                                                                                              \
    extern const ::Kelo::SampleDescriptor NAME##Descriptor;                                                            \
    const ::Kelo::SampleDescriptor NAME##Descriptor

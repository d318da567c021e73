#pragma once

#include "core/Object.h"

namespace Kelo
{

/// A resource was asked for that no resource directory holds (or its path was refused).
KELO_EVENT(E_RESOURCENOTFOUND, ResourceNotFound)
{
    KELO_PARAM(P_RESOURCENAME, ResourceName); // std::string
}

/// A resource file was found but could not be parsed.
KELO_EVENT(E_LOADFAILED, LoadFailed)
{
    KELO_PARAM(P_RESOURCENAME, ResourceName); // std::string
}

} // namespace Kelo

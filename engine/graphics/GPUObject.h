#pragma once

#include "graphics/GraphicsBackend.h"

namespace Kelo
{

class Graphics;

/// Base of every object with backend storage. Registers itself with Graphics so that the storage can
/// be dropped when the device goes away (backend switch, Close) and rebuilt afterwards.
class GPUObject
{
public:
    explicit GPUObject(Graphics* graphics);
    virtual ~GPUObject();
    GPUObject(const GPUObject&) = delete;
    GPUObject& operator=(const GPUObject&) = delete;

    /// The device is going away: forget the handle without touching the backend.
    virtual void OnDeviceLost();
    /// A new device is ready: recreate storage (and contents where a CPU copy exists).
    virtual void OnDeviceReset() {}
    /// Free the backend storage now.
    virtual void Release() {}

    Graphics* GetGraphics() const { return graphics_; }
    /// Graphics is being destroyed: the object keeps working without a device.
    void ClearGraphics()
    {
        graphics_ = nullptr;
        object_ = 0;
    }
    GPUHandle GetGPUObject() const { return object_; }
    /// Whether contents were lost with the device and not restored.
    bool IsDataLost() const { return dataLost_; }
    void ClearDataLost() { dataLost_ = false; }

protected:
    /// The backend, or null when there is no Graphics.
    GraphicsBackend* GetBackend() const;

    Graphics* graphics_;
    GPUHandle object_{0};
    bool dataLost_{false};
};

} // namespace Kelo

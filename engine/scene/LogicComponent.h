#pragma once

#include "scene/Component.h"

namespace Kelo
{

class Deserializer;
class Serializer;

/// Which per-frame hooks a behaviour wants.
enum UpdateEvent : unsigned
{
    USE_NO_EVENT = 0x0,
    USE_UPDATE = 0x1,
    USE_POSTUPDATE = 0x2,
    USE_FIXEDUPDATE = 0x4,
    USE_FIXEDPOSTUPDATE = 0x8,
    USE_ALL = 0xf,
};

/// A node behaviour: user code attached to a node. Start runs as soon as it is attached (inside
/// CreateComponent, before the caller continues); the update hooks are called directly by the
/// scene, and only the ones a subclass overrides (a base hook switches itself off on first call).
/// Save/Load persist a sequence of typed values; the scene file keeps them, one typed value each,
/// in the "Data" attribute and a load runs Start, then Load.
class LogicComponent : public Component
{
    KELO_OBJECT(LogicComponent, Component);

    friend class Scene;

public:
    explicit LogicComponent(Context* context);
    ~LogicComponent() override;

    static void RegisterObject(Context* context);

    /// Runs once, when first attached to a node.
    virtual void Start() {}
    /// Runs once before the first Update the behaviour receives.
    virtual void DelayedStart() {}
    virtual void Update(float timeStep);
    virtual void PostUpdate(float timeStep);
    virtual void FixedUpdate(float timeStep);
    virtual void FixedPostUpdate(float timeStep);
    /// Write the behaviour's state as typed values.
    virtual void Save(Serializer& dest) const { (void)dest; }
    /// Read what Save wrote, in the same order.
    virtual void Load(Deserializer& source) { (void)source; }

    void SetUpdateEventMask(unsigned mask) { updateEventMask_ = mask; }
    unsigned GetUpdateEventMask() const { return updateEventMask_; }
    bool IsDelayedStartCalled() const { return delayedStartCalled_; }

    /// The "Data" attribute: the values Save writes, and Load from them.
    VariantVector GetDataAttr() const;
    void SetDataAttr(const VariantVector& data);

    /// Also reads the older form of "Data" (Save's bytes as hex text).
    bool LoadXML(const pugi::xml_node& source) override;

private:
    void OnAttachedInternal() override;
    void OnSceneSetInternal(Scene* scene) override;

    unsigned updateEventMask_{USE_ALL};
    bool started_{};
    bool delayedStartCalled_{};
    /// Position in the scene's behaviour list (valid while registered).
    unsigned sceneIndex_{};
    Scene* registeredScene_{};
};

} // namespace Kelo

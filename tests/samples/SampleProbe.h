/*
 * Runs the common sample start-up, then builds just the parts a test has switched on, and from
 * then on drives one camera controller from the update event. Configuration goes in through public
 * fields, which have to be filled before Start because most are read there once. The update
 * handler reads controller and runUpdateTouches again each frame. Results come back through
 * controllerActive, touch and controls, which a test reads between steps.
 */
#pragma once

// A configurable sample for framework tests: it runs SampleStart like every sample and offers
// the scaffolding pieces (camera, controllers, touch helpers) the test asks for.

#include "framework/Sample.h"
#include "framework/Touch.h"

#include "core/CoreEvents.h"
#include "input/Input.h"
#include "network/Controls.h"
#include "render/Camera.h"
#include "render/Octree.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"
#include "ui/Cursor.h"
#include "ui/UI.h"

#include <string>
#include <vector>

namespace Kelo
{

class SampleProbe : public Sample
{
    KELO_OBJECT(SampleProbe, Sample);

public:
    enum Controller
    {
        NONE,
        FREE_LOOK,
        RIGHT_BUTTON_LOOK,
        PAN_ZOOM_2D
    };

    explicit SampleProbe(Context* context) : Sample(context) {}

    void Start() override
    {
        // Has to come before SampleStart, so that whatever start-up loads comes from the test's
        // directories. An empty list leaves the cache's own directories in place.
        if (!resourceDirs.empty())
            GetSubsystem<ResourceCache>()->SetResourceDirs(resourceDirs);
        // Added ahead of SampleStart, so that start-up already finds a joystick present.
        if (connectJoystickFirst)
            GetSubsystem<Input>()->AddVirtualJoystick("pad", 2, 4);
        SampleStart();
        if (withScene)
        {
            scene_ = new Scene(context_);
            scene_->CreateComponent<Octree>();
            cameraNode = scene_->CreateChild("Camera");
            auto* camera = cameraNode->CreateComponent<Camera>();
            // Decided once, here: changing controller after Start does not change the projection.
            if (controller == PAN_ZOOM_2D)
                camera->SetOrthographic(true);
            // Comes last because the viewport needs both the scene and the node's Camera.
            SetupDefaultViewport();
        }
        if (withCursor)
        {
            auto* cache = GetSubsystem<ResourceCache>();
            auto* ui = GetSubsystem<UI>();
            SharedPtr<Cursor> cursor(new Cursor(context_));
            cursor->SetStyleAuto(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));
            ui->SetCursor(cursor);
            // The middle of a 1280 x 720 window.
            cursor->SetPosition(640, 360);
        }
        // Created before the subscription, since the handler uses touch without checking it.
        touch = new Touch(context_, TOUCH_SENSITIVITY);
        SubscribeToEvent(E_UPDATE,
                         [this](StringHash, VariantMap& data)
                         {
                             const float timeStep = data[Update::P_TIMESTEP].GetFloat();
                             switch (controller)
                             {
                             case FREE_LOOK:
                                 controllerActive = FreeLookCamera(timeStep);
                                 break;
                             case RIGHT_BUTTON_LOOK:
                                 controllerActive = RightButtonLookCamera(timeStep);
                                 break;
                             case PAN_ZOOM_2D:
                                 controllerActive = PanZoomCamera2D(timeStep);
                                 break;
                             case NONE:
                                 break;
                             }
                             // A controller that reports itself inactive, as when the console line
                             // has the focus, also blocks the space key. NONE never sets
                             // controllerActive, hence the separate test.
                             if (controller != NONE && controllerActive)
                                 ToggleDebugGeometryOnSpace();
                             if (runUpdateTouches)
                             {
                                 // Buttons are rebuilt from nothing each frame, so one from an
                                 // earlier frame does not linger. The rest of controls carries
                                 // over.
                                 controls.buttons_ = 0;
                                 touch->UpdateTouches(controls);
                             }
                         });
    }

    std::string GetScreenJoystickPatchString() const override { return patch; }

    // Set before Start.
    /// Replaces the resource directories before anything loads (missing or different assets).
    std::vector<std::string> resourceDirs;
    bool connectJoystickFirst{false};
    bool withScene{true};
    bool withCursor{false};
    bool runUpdateTouches{false};
    Controller controller{NONE};
    std::string patch;

    // Results.
    bool controllerActive{false};
    // Null until Start has run.
    SharedPtr<Touch> touch;
    Controls controls;
};

} // namespace Kelo

/*
 * Runs a node tree as a scene: it hands out ids, drives behaviours through a frame and reads or
 * writes the tree as XML. Joining nodes and components pass through NodeAdded and ComponentAdded,
 * which fill the id maps used for lookup; NodeRemoved and ComponentRemoved undo that. Update,
 * FixedUpdate and FixedPostUpdate walk one shared behaviour list, where removals leave holes until
 * no walk is running. Loading ends in LoadSceneElement or the element form of InstantiateXML, and
 * both validate the whole element before changing the scene. A process-wide list of live scenes
 * feeds UpdateAll.
 */
#include "scene/Scene.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/Deserializer.h"
#include "io/FileSystem.h"
#include "io/Serializer.h"
#include "scene/LoadContext.h"
#include "scene/LogicComponent.h"
#include "scene/ObjectAnimation.h"
#include "scene/SceneEvents.h"
#include "scene/ValueAnimation.h"
#include "scene/VariantXML.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>

namespace Kelo
{

namespace
{

// The list is a function-local static, so it is built on first use, even if a scene is created
// during static initialisation. The constructor appends and the destructor erases, which keeps
// creation order.
std::vector<Scene*>& LiveScenes()
{
    static std::vector<Scene*> scenes;
    return scenes;
}

// A non-zero id decides the mode by its range, whatever the fallback says. The fallback counts
// when the id is 0, meaning none has been assigned yet.
CreateMode ModeOf(unsigned id, CreateMode fallback)
{
    if (!id)
        return fallback;
    return id < FIRST_LOCAL_ID ? REPLICATED : LOCAL;
}

// A missing id is accepted, but one that is present must be a plain decimal number that fits 32
// bits. "4294967295" passes, while "4294967296", "-1" and "" are rejected.
bool ParseID(const pugi::xml_attribute& attr)
{
    if (!attr)
        return true;
    const char* text = attr.value();
    if (!*text)
        return false;
    // strtoull would accept leading spaces and a sign and stop quietly at trailing text, so
    // anything but digits is refused first.
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    // strtoull reports overflow through errno and does not reset it on success, so an old error
    // must be cleared before the call.
    errno = 0;
    unsigned long long value = std::strtoull(text, nullptr, 10);
    return errno == 0 && value <= 0xffffffffull;
}

/// Attributes of a registered type, looking through its base classes.
const std::vector<AttributeInfo>* AttributesOf(const TypeInfo* info)
{
    // The nearest list wins and lists are not merged, so a derived type with its own list must
    // also hold its inherited attributes there.
    for (; info; info = info->GetBaseTypeInfo())
        if (const std::vector<AttributeInfo>* list = AttributeRegistry::GetAttributes(info->GetType()))
            return list;
    return nullptr;
}

/// Check that every known attribute value parses, so a load cannot fail half way.
bool ValidateAttributes(const pugi::xml_node& element, const std::vector<AttributeInfo>* attrs, std::string& error)
{
    for (pugi::xml_node a = element.child("attribute"); a; a = a.next_sibling("attribute"))
    {
        if (!a.attribute("name"))
        {
            error = "an attribute element has no name";
            return false;
        }
        // Without an attribute list there is nothing to compare values with, so just the presence
        // of a name is checked.
        if (!attrs)
            continue;
        std::string name = a.attribute("name").as_string();
        // A name that matches no known attribute falls through this loop without an error, so
        // files with unknown attributes still load.
        for (const AttributeInfo& info : *attrs)
        {
            if (info.name_ != name)
                continue;
            Variant value;
            bool ok;
            // These container types are read from the element itself, while the other types are
            // parsed from its value text.
            if (info.type_ == VAR_VARIANTMAP || info.type_ == VAR_VARIANTVECTOR || info.type_ == VAR_STRINGVECTOR)
                ok = ReadVariantXML(a, info.type_, value);
            else if (!info.enumNames_.empty() &&
                     std::find(info.enumNames_.begin(), info.enumNames_.end(), a.attribute("value").as_string()) !=
                         info.enumNames_.end())
                ok = true;
            else
                ok = VariantFromXMLText(info.type_, a.attribute("value").as_string(), value);
            if (!ok)
            {
                error = "attribute \"" + name + "\" has a malformed value \"" + a.attribute("value").as_string() + "\"";
                return false;
            }
            break;
        }
    }
    for (pugi::xml_node a = element.child("attributeanimation"); a; a = a.next_sibling("attributeanimation"))
    {
        pugi::xml_node anim = a.child("valueanimation");
        // The type named here decides how each key frame value below is parsed, so it has to be
        // known before the frames are checked.
        VariantType type = Variant::GetTypeFromName(anim.attribute("valuetype").as_string());
        if (!anim || type == VAR_NONE)
        {
            error = "attribute animation \"" + std::string(a.attribute("name").as_string()) + "\" is malformed";
            return false;
        }
        for (pugi::xml_node k = anim.child("keyframe"); k; k = k.next_sibling("keyframe"))
        {
            Variant value;
            if (!k.attribute("time") || !VariantFromXMLText(type, k.attribute("value").as_string(), value))
            {
                error = "a key frame of attribute animation \"" + std::string(a.attribute("name").as_string()) +
                        "\" is malformed";
                return false;
            }
        }
    }
    return true;
}

// Checks a node, its components and then its child nodes recursively, stopping at the first fault
// with its description in error. It changes nothing in the scene, which is what lets callers
// reject a document before they touch existing content.
bool ValidateNode(Context* context, const pugi::xml_node& element, const std::vector<AttributeInfo>* nodeAttrs,
                  std::string& error, int depth)
{
    // Bounds the recursion so that a deeply nested document gives an error instead of exhausting
    // the stack. The root is depth 0, so depth 2000 is still accepted and 2001 is not.
    if (depth > 2000)
    {
        error = "nodes nested too deeply";
        return false;
    }
    if (!ParseID(element.attribute("id")))
    {
        error = "a node has a malformed id \"" + std::string(element.attribute("id").as_string()) + "\"";
        return false;
    }
    if (!ValidateAttributes(element, nodeAttrs, error))
        return false;
    for (pugi::xml_node c = element.child("component"); c; c = c.next_sibling("component"))
    {
        std::string type = c.attribute("type").as_string();
        if (type.empty())
        {
            error = "a component has no type";
            return false;
        }
        if (!ParseID(c.attribute("id")))
        {
            error = "component " + type + " has a malformed id";
            return false;
        }
        // Types without a factory are skipped at load time, so only known ones are checked.
        const TypeInfo* info = context->GetTypeInfo(StringHash(type));
        if (info && !ValidateAttributes(c, AttributesOf(info), error))
        {
            // Puts the component type in front of the message ValidateAttributes left, so the log
            // shows where the bad value sits.
            error = "component " + type + ": " + error;
            return false;
        }
    }
    for (pugi::xml_node n = element.child("node"); n; n = n.next_sibling("node"))
        if (!ValidateNode(context, n, nodeAttrs, error, depth + 1))
            return false;
    return true;
}

bool ReadWholeFile(const std::string& fileName, std::vector<unsigned char>& bytes, std::string& error)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
    {
        error = "file not found or not readable";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
    {
        error = "read error";
        return false;
    }
    return true;
}

} // namespace

Scene::Scene(Context* context) : Node(context)
{
    // NodeAdded returns early when scene_ already equals this, so the pointer must be null for the
    // scene to register itself as a node and get an id.
    scene_ = nullptr;
    NodeAdded(this);
    LiveScenes().push_back(this);
}

Scene::~Scene()
{
    // Leaves the live list first, so GetScenes no longer returns this scene while its content is
    // being torn down.
    auto& scenes = LiveScenes();
    scenes.erase(std::remove(scenes.begin(), scenes.end(), this), scenes.end());
    // Tear down while the scene's own members still exist; nobody is told about it.
    destroying_ = true;
    RemoveAllChildren();
    RemoveAllComponents();
    nodes_.clear();
    components_.clear();
    behaviours_.clear();
    // Node's destructor runs after this body, when the scene's own members are gone, so it must
    // not find a scene to call back into.
    scene_ = nullptr;
}

void Scene::RegisterObject(Context* context)
{
    context->RegisterFactory<Scene>();
    // AttributesOf stops at the first list it finds. Without this copy the two attributes below
    // would hide those of Node, and their values would go unchecked during validation.
    KELO_COPY_BASE_ATTRIBUTES(Node);
    KELO_ACCESSOR_ATTRIBUTE("Time Scale", VAR_FLOAT, GetTimeScale, SetTimeScale, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Elapsed Time", VAR_FLOAT, GetElapsedTime, SetElapsedTime, 0.0f, AM_FILE);
}

// A null context selects the scenes of all contexts.
std::vector<WeakPtr<Scene>> Scene::GetScenes(Context* context)
{
    std::vector<WeakPtr<Scene>> result;
    for (Scene* scene : LiveScenes())
        if (!context || scene->GetContext() == context)
            result.emplace_back(scene);
    return result;
}

void Scene::UpdateAll(Context* context, float timeStep)
{
    // Works on a copied list of weak pointers because an update may create or destroy scenes. A
    // destroyed one gives null here, and a new one waits for the next call.
    for (WeakPtr<Scene>& weak : GetScenes(context))
        if (Scene* scene = weak.Get())
            if (scene->IsUpdateEnabled())
                scene->Update(timeStep);
}

// --- ids ---

unsigned Scene::GetFreeNodeID(CreateMode mode)
{
    unsigned& next = mode == REPLICATED ? replicatedNodeID_ : localNodeID_;
    unsigned first = mode == REPLICATED ? FIRST_REPLICATED_ID : FIRST_LOCAL_ID;
    unsigned last = mode == REPLICATED ? LAST_REPLICATED_ID : LAST_LOCAL_ID;
    unsigned range = last - first;
    for (unsigned tries = 0; tries <= range; ++tries)
    {
        unsigned id = next;
        // The counter moves on even if the id turns out to be taken, so a freed id is not handed
        // out again straight away: after 5 is given out and released, the search resumes at 6.
        // Wrapping at last keeps it inside the mode's range.
        next = next >= last ? first : next + 1;
        if (!nodes_.count(id))
            return id;
    }
    return 0;
}

// The same search as GetFreeNodeID, but with its own counters and map, so a node and a component
// may have the same number.
unsigned Scene::GetFreeComponentID(CreateMode mode)
{
    unsigned& next = mode == REPLICATED ? replicatedComponentID_ : localComponentID_;
    unsigned first = mode == REPLICATED ? FIRST_REPLICATED_ID : FIRST_LOCAL_ID;
    unsigned last = mode == REPLICATED ? LAST_REPLICATED_ID : LAST_LOCAL_ID;
    unsigned range = last - first;
    for (unsigned tries = 0; tries <= range; ++tries)
    {
        unsigned id = next;
        next = next >= last ? first : next + 1;
        if (!components_.count(id))
            return id;
    }
    return 0;
}

Node* Scene::GetNode(unsigned id) const
{
    auto it = nodes_.find(id);
    return it != nodes_.end() ? it->second : nullptr;
}

Component* Scene::GetComponent(unsigned id) const
{
    auto it = components_.find(id);
    return it != components_.end() ? it->second : nullptr;
}

// Registers a whole subtree, parent before children. A node keeps the id it brings if that is
// free; otherwise it gets a new one from the same mode's range. Adding a node that is already in
// this scene does nothing.
void Scene::NodeAdded(Node* node)
{
    if (!node || node->scene_ == this)
        return;
    unsigned id = node->id_;
    CreateMode mode = ModeOf(id, node->pendingMode_);
    if (!id || nodes_.count(id))
    {
        if (id)
            KELO_LOGWARNING("Scene: Node id " + std::to_string(id) + " is taken; assigning a new one");
        id = GetFreeNodeID(mode);
    }
    node->id_ = id;
    node->scene_ = this;
    nodes_[id] = node;
    // Uses an index and reads the size again on each pass, so the loop holds no iterator that a
    // change to the list during the call could invalidate.
    for (size_t i = 0; i < node->components_.size(); ++i)
        ComponentAdded(node->components_[i]);
    node->UpdateAnimationSubscription();
    for (size_t i = 0; i < node->children_.size(); ++i)
        NodeAdded(node->children_[i]);
}

// Unregisters a subtree in the reverse order of NodeAdded: children, then components, then the
// node. The scene's own entry is never removed this way.
void Scene::NodeRemoved(Node* node)
{
    if (!node || node->scene_ != this || node == this)
        return;
    for (size_t i = node->children_.size(); i-- > 0;)
        NodeRemoved(node->children_[i]);
    for (size_t i = node->components_.size(); i-- > 0;)
        ComponentRemoved(node->components_[i]);
    auto it = nodes_.find(node->id_);
    // Erases the entry only if it still points to this node, so another node registered under the
    // same number keeps its place.
    if (it != nodes_.end() && it->second == node)
        nodes_.erase(it);
    // Remembers the mode before the id is cleared, so a later NodeAdded, which sees id 0, picks a
    // new id from the same range.
    node->pendingMode_ = node->IsReplicated() ? REPLICATED : LOCAL;
    node->id_ = 0;
    node->scene_ = nullptr;
    node->UpdateAnimationSubscription();
}

void Scene::ComponentAdded(Component* component)
{
    if (!component)
        return;
    unsigned id = component->id_;
    CreateMode mode = ModeOf(id, static_cast<CreateMode>(component->pendingMode_));
    if (!id || components_.count(id))
    {
        if (id)
            KELO_LOGWARNING("Scene: Component id " + std::to_string(id) + " is taken; assigning a new one");
        id = GetFreeComponentID(mode);
    }
    component->id_ = id;
    components_[id] = component;
    // Comes last so that the component already has its id and can be found through GetComponent
    // when it learns of its scene.
    component->SetSceneInternal(this);
}

void Scene::ComponentRemoved(Component* component)
{
    if (!component)
        return;
    // The component is told first, while its id and map entry are still in place. Both are cleared
    // afterwards.
    component->SetSceneInternal(nullptr);
    auto it = components_.find(component->id_);
    if (it != components_.end() && it->second == component)
        components_.erase(it);
    component->pendingMode_ = component->IsReplicated() ? REPLICATED : LOCAL;
    component->id_ = 0;
}

void Scene::NodeNameChanged(Node* node)
{
    if (destroying_)
        return;
    VariantMap& data = GetEventDataMap();
    // Before "::" the language looks up only scopes, not functions, so this name means the event's
    // parameters and not the method being defined.
    data[NodeNameChanged::P_SCENE] = static_cast<RefCounted*>(this);
    data[NodeNameChanged::P_NODE] = static_cast<RefCounted*>(node);
    SendEvent(E_NODENAMECHANGED, data);
}

void Scene::SendNodeAdded(Node* node)
{
    if (destroying_)
        return;
    VariantMap& data = GetEventDataMap();
    data[NodeAdded::P_SCENE] = static_cast<RefCounted*>(this);
    data[NodeAdded::P_PARENT] = static_cast<RefCounted*>(node->GetParent());
    data[NodeAdded::P_NODE] = static_cast<RefCounted*>(node);
    SendEvent(E_NODEADDED, data);
}

void Scene::SendNodeRemoved(Node* node)
{
    if (destroying_)
        return;
    VariantMap& data = GetEventDataMap();
    data[NodeRemoved::P_SCENE] = static_cast<RefCounted*>(this);
    // The parent is read from the node at the time of the call, so the event reports the old
    // parent only if it is sent before the node is detached.
    data[NodeRemoved::P_PARENT] = static_cast<RefCounted*>(node->GetParent());
    data[NodeRemoved::P_NODE] = static_cast<RefCounted*>(node);
    SendEvent(E_NODEREMOVED, data);
}

void Scene::SendComponentEvent(StringHash eventType, Node* node, Component* component)
{
    if (destroying_)
        return;
    VariantMap& data = GetEventDataMap();
    // The ComponentAdded keys are used whatever eventType is, so events sent through here must
    // share the same parameter names.
    data[ComponentAdded::P_SCENE] = static_cast<RefCounted*>(this);
    data[ComponentAdded::P_NODE] = static_cast<RefCounted*>(node);
    data[ComponentAdded::P_COMPONENT] = static_cast<RefCounted*>(component);
    SendEvent(eventType, data);
}

// --- behaviours ---

void Scene::RegisterBehaviour(LogicComponent* behaviour)
{
    // The stored index lets UnregisterBehaviour find the slot without a search. CompactBehaviours
    // must update it whenever it moves an entry.
    behaviour->sceneIndex_ = static_cast<unsigned>(behaviours_.size());
    behaviour->registeredScene_ = this;
    behaviours_.push_back(behaviour);
}

void Scene::UnregisterBehaviour(LogicComponent* behaviour)
{
    unsigned index = behaviour->sceneIndex_;
    // The slot is compared with the behaviour as well, so a stale index cannot clear another
    // behaviour's entry.
    if (index < behaviours_.size() && behaviours_[index] == behaviour)
    {
        // A hole, not an erase: a walk over the list may be running.
        behaviours_[index] = nullptr;
        behavioursHaveHoles_ = true;
    }
    behaviour->registeredScene_ = nullptr;
    if (!iterating_)
        CompactBehaviours();
}

// Closes the holes in place and keeps the attach order. For example, A, null, B becomes A, B, with
// B's index going from 2 to 1. It does nothing during a walk, since moving entries would make the
// walk skip some.
void Scene::CompactBehaviours()
{
    if (!behavioursHaveHoles_ || iterating_)
        return;
    size_t out = 0;
    for (size_t i = 0; i < behaviours_.size(); ++i)
    {
        if (LogicComponent* b = behaviours_[i])
        {
            b->sceneIndex_ = static_cast<unsigned>(out);
            behaviours_[out++] = b;
        }
    }
    behaviours_.resize(out);
    behavioursHaveHoles_ = false;
}

template <class F> void Scene::CallBehaviours(unsigned mask, F&& call)
{
    // A counter and not a flag, because a behaviour may start another walk from inside its call.
    // Compaction stays blocked until the outermost walk ends.
    ++iterating_;
    // Behaviours added during the walk wait for the next one; removed ones leave a null slot.
    size_t count = behaviours_.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Read by index on each pass, since a behaviour added during the walk may make the vector
        // reallocate.
        LogicComponent* b = behaviours_[i];
        if (b && (b->updateEventMask_ & mask) && b->IsEnabledEffective())
            call(b);
    }
    --iterating_;
}

// Sends the scaled step through the frame's events and behaviour calls in a fixed order. With a
// time scale of 0.5, a step of 0.02 reaches them as 0.01, and the elapsed time grows by 0.01. The
// enabled flag is tested in UpdateAll and not here, so a direct call runs regardless.
void Scene::Update(float timeStep)
{
    // Keeps the scene alive if a handler drops the last outside reference. With no references at
    // all, as for a scene on the stack, a temporary SharedPtr would delete it on release, so none
    // is taken.
    SharedPtr<Scene> keepAlive(Refs() > 0 ? this : nullptr);
    bool wasUpdating = updating_;
    updating_ = true;
    timeStep *= timeScale_;

    VariantMap& data = GetEventDataMap();
    data[SceneUpdate::P_SCENE] = static_cast<RefCounted*>(this);
    data[SceneUpdate::P_TIMESTEP] = timeStep;
    SendEvent(E_SCENEUPDATE, data);

    // USE_ALL lets behaviours without USE_UPDATE in as well, so that they also get their
    // DelayedStart here.
    CallBehaviours(USE_ALL, [timeStep](LogicComponent* b) {
        if (!b->delayedStartCalled_)
        {
            // Set before the call, so an Update nested inside DelayedStart does not start the
            // behaviour twice.
            b->delayedStartCalled_ = true;
            b->DelayedStart();
        }
        if (b->updateEventMask_ & USE_UPDATE)
            b->Update(timeStep);
    });

    VariantMap& animData = GetEventDataMap();
    animData[AttributeAnimationUpdate::P_SCENE] = static_cast<RefCounted*>(this);
    animData[AttributeAnimationUpdate::P_TIMESTEP] = timeStep;
    SendEvent(E_ATTRIBUTEANIMATIONUPDATE, animData);

    VariantMap& subData = GetEventDataMap();
    subData[SceneSubsystemUpdate::P_SCENE] = static_cast<RefCounted*>(this);
    subData[SceneSubsystemUpdate::P_TIMESTEP] = timeStep;
    SendEvent(E_SCENESUBSYSTEMUPDATE, subData);

    VariantMap& postData = GetEventDataMap();
    postData[ScenePostUpdate::P_SCENE] = static_cast<RefCounted*>(this);
    postData[ScenePostUpdate::P_TIMESTEP] = timeStep;
    SendEvent(E_SCENEPOSTUPDATE, postData);

    CallBehaviours(USE_POSTUPDATE, [timeStep](LogicComponent* b) { b->PostUpdate(timeStep); });

    // Added after the last call of the frame, so handlers that read the elapsed time see the value
    // from before this step.
    elapsedTime_ += timeStep;
    // Restores the earlier value instead of clearing it, so a nested Update leaves IsUpdating true
    // for the outer one.
    updating_ = wasUpdating;
    CompactBehaviours();
}

// Passes the step on as given; timeScale_ is not applied here.
void Scene::FixedUpdate(float timeStep)
{
    SharedPtr<Scene> keepAlive(Refs() > 0 ? this : nullptr);
    CallBehaviours(USE_FIXEDUPDATE, [timeStep](LogicComponent* b) { b->FixedUpdate(timeStep); });
    CompactBehaviours();
}

void Scene::FixedPostUpdate(float timeStep)
{
    SharedPtr<Scene> keepAlive(Refs() > 0 ? this : nullptr);
    CallBehaviours(USE_FIXEDPOSTUPDATE, [timeStep](LogicComponent* b) { b->FixedPostUpdate(timeStep); });
    CompactBehaviours();
}

// Zero and negative scales become M_EPSILON, so time slows almost to a stop but never stands still
// or runs backwards.
void Scene::SetTimeScale(float scale) { timeScale_ = std::max(scale, M_EPSILON); }

// --- content ---

void Scene::Clear(bool clearReplicated, bool clearLocal)
{
    RemoveChildren(clearReplicated, clearLocal, true);
    RemoveComponents(clearReplicated, clearLocal);
    // Name, variables and the other scene-wide data belong to neither mode, so they are reset only
    // when both are cleared.
    if (clearReplicated && clearLocal)
    {
        RemoveAllAttributeAnimations();
        vars_.clear();
        SetName(std::string());
        fileName_.clear();
        elapsedTime_ = 0.0f;
    }
    if (clearReplicated)
    {
        // The scene keeps its own id in nodes_, so restarting the counter cannot hand that id out
        // again; GetFreeNodeID skips ids in use.
        replicatedNodeID_ = FIRST_REPLICATED_ID;
        replicatedComponentID_ = FIRST_REPLICATED_ID;
    }
    if (clearLocal)
    {
        localNodeID_ = FIRST_LOCAL_ID;
        localComponentID_ = FIRST_LOCAL_ID;
    }
}

// --- persistence ---

void Scene::SaveXMLDocument(pugi::xml_document& doc) const
{
    pugi::xml_node root = doc.append_child("scene");
    // Called with its class name to get the node version, which writes the scene and its content
    // into the root element.
    Node::SaveXML(root);
}

bool Scene::SaveXML(Serializer& dest) const
{
    pugi::xml_document doc;
    SaveXMLDocument(doc);
    std::ostringstream out;
    doc.save(out, "\t");
    std::string text = out.str();
    if (dest.Write(text.data(), static_cast<unsigned>(text.size())) != text.size())
    {
        KELO_LOGERROR("Scene: Could not write scene XML to the stream");
        return false;
    }
    return true;
}

bool Scene::SaveXML(const std::string& fileName) const
{
    pugi::xml_document doc;
    SaveXMLDocument(doc);
    std::ostringstream out;
    doc.save(out, "\t");
    // Temporary file plus rename: a failed save keeps the previous file intact.
    if (!FileSystem::WriteFileAtomic(fileName, out.str()))
        return false;
    // Recorded only after a successful write. The member is mutable because saving is const.
    fileName_ = fileName;
    return true;
}

bool Scene::LoadXML(const std::string& fileName)
{
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadWholeFile(fileName, bytes, error))
    {
        KELO_LOGERROR("Scene: Could not load scene " + fileName + ": " + error);
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    if (!result)
    {
        KELO_LOGERROR("Scene: Could not load scene " + fileName + ": " + result.description() + " at byte " +
                      std::to_string(result.offset));
        return false;
    }
    if (!LoadSceneElement(doc.child("scene"), fileName))
        return false;
    // Must follow the load, because LoadSceneElement calls Clear, which empties the file name.
    fileName_ = fileName;
    return true;
}

bool Scene::LoadXML(Deserializer& source)
{
    std::vector<unsigned char> bytes = source.ReadAll();
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    if (!result)
    {
        KELO_LOGERROR("Scene: Could not load scene " + source.GetName() + ": " + result.description() + " at byte " +
                      std::to_string(result.offset));
        return false;
    }
    if (!LoadSceneElement(doc.child("scene"), source.GetName()))
        return false;
    fileName_ = source.GetName();
    return true;
}

// An element has no file behind it, so after a successful load the file name stays empty, as Clear
// left it.
bool Scene::LoadXML(const pugi::xml_node& sceneElement) { return LoadSceneElement(sceneElement, "(XML element)"); }

bool Scene::LoadSceneElement(const pugi::xml_node& sceneElement, const std::string& sourceName)
{
    // Also catches a document without a scene root, for which doc.child returns an empty node.
    if (!sceneElement || std::string(sceneElement.name()) != "scene")
    {
        KELO_LOGERROR("Scene: Could not load scene " + sourceName + ": no <scene> root element");
        return false;
    }
    std::string error;
    // Everything that can be rejected is checked before Clear, so a refused document leaves the
    // present content as it was.
    if (!ValidateNode(context_, sceneElement, AttributesOf(Scene::GetTypeInfoStatic()), error, 0))
    {
        KELO_LOGERROR("Scene: Could not load scene " + sourceName + ": " + error);
        return false;
    }

    LoadContext load(true);
    Clear();
    load.loaded_.emplace_back(this);
    // The class name is needed: a plain LoadXML call would choose the scene's override and come
    // back to this method without end.
    Node::LoadXML(sceneElement);
    load.ApplyAll();
    return true;
}

Node* Scene::InstantiateXML(const pugi::xml_node& nodeElement, const Vector3& position, const Quaternion& rotation,
                            CreateMode mode)
{
    if (!nodeElement || std::string(nodeElement.name()) != "node")
    {
        KELO_LOGERROR("Scene: Could not instantiate prefab: no <node> element");
        return nullptr;
    }
    std::string error;
    // Validating before the child is created means a rejected prefab leaves no partly built node
    // in the scene.
    if (!ValidateNode(context_, nodeElement, AttributesOf(Node::GetTypeInfoStatic()), error, 0))
    {
        KELO_LOGERROR("Scene: Could not instantiate prefab: " + error);
        return nullptr;
    }
    // Fresh ids in the requested mode: the prefab's own ids may already be in use here.
    LoadContext load(false, mode);
    Node* node = CreateChildInternal(std::string(), mode, 0);
    load.loaded_.emplace_back(node);
    node->LoadXML(nodeElement);
    // Follows LoadXML so that the caller's position and rotation replace those stored in the
    // prefab. ApplyAll then finds the node already in place.
    node->SetTransform(position, rotation);
    load.ApplyAll();
    return node;
}

Node* Scene::InstantiateXML(Deserializer& source, const Vector3& position, const Quaternion& rotation,
                            CreateMode mode)
{
    std::vector<unsigned char> bytes = source.ReadAll();
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    if (!result)
    {
        KELO_LOGERROR("Scene: Could not instantiate prefab " + source.GetName() + ": " + result.description());
        return nullptr;
    }
    pugi::xml_node element = doc.child("node");
    // Falls back to the first node directly under a scene root. If that is missing too, the empty
    // element is refused and logged by the overload called below.
    if (!element)
        element = doc.child("scene").child("node");
    return InstantiateXML(element, position, rotation, mode);
}

} // namespace Kelo

/*
 * Checks that a scene written as XML loads back equal, and pins down what happens to malformed,
 * older and unknown content. Tests either build a scene in code or start from literal XML, then
 * look at nodes, components and the last log message. SaveText turns a scene into a string, so two
 * scenes count as equal when their texts match. SceneFixture supplies context_ and scene_, and
 * SceneXMLTest adds a temporary directory for the tests that go through real files. TypedBehaviour
 * must be registered with the context before a test creates or loads it.
 */
#include "SceneTestUtils.h"

#include "core/Log.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "scene/ValueAnimation.h"

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

namespace Kelo::Test
{

namespace fs = std::filesystem;

namespace
{

/// Saves one value of many kinds, to check each survives the file as text.
class TypedBehaviour : public LogicComponent
{
    KELO_OBJECT(TypedBehaviour, LogicComponent);

public:
    explicit TypedBehaviour(Context* context) : LogicComponent(context) {}

    static void RegisterObject(Context* context)
    {
        // Loading creates components by type name and skips names it does not know, so without
        // this the saved TypedBehaviour would be missing from the loaded scene.
        context->RegisterFactory<TypedBehaviour>("Logic");
        KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
    }

    // The values carry no names, only their order and type. Load must therefore read them in
    // exactly this order, and a new field needs a line at the same place in both methods.
    void Save(Serializer& dest) const override
    {
        dest.WriteBool(flag_);
        dest.WriteUByte(level_);
        dest.WriteInt64(big_);
        dest.WriteFloat(ratio_);
        dest.WriteDouble(precise_);
        dest.WriteQuaternion(turn_);
        dest.WriteColor(tint_);
        dest.WriteString(text_);
        dest.WriteStringHash(key_);
        dest.WriteBuffer(blob_);
        dest.WriteBoundingBox(box_);
        dest.WriteVariantMap(extra_);
    }
    // Mirrors Save call by call. A read whose type differs from the saved value gives zero and a
    // warning rather than a failed load, so a swapped pair shows up only when the fields are
    // compared.
    void Load(Deserializer& source) override
    {
        flag_ = source.ReadBool();
        level_ = source.ReadUByte();
        big_ = source.ReadInt64();
        ratio_ = source.ReadFloat();
        precise_ = source.ReadDouble();
        turn_ = source.ReadQuaternion();
        tint_ = source.ReadColor();
        text_ = source.ReadString();
        key_ = source.ReadStringHash();
        blob_ = source.ReadBuffer();
        box_ = source.ReadBoundingBox();
        extra_ = source.ReadVariantMap();
    }

    // The round trip test gives each of these fields a value other than its default, so one that
    // Save or Load forgets fails the comparison there.
    bool flag_{};
    unsigned char level_{};
    int64_t big_{};
    float ratio_{};
    double precise_{};
    Quaternion turn_;
    Color tint_;
    std::string text_;
    StringHash key_;
    std::vector<unsigned char> blob_;
    BoundingBox box_;
    VariantMap extra_;
};

} // namespace

class SceneXMLTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("kelo_scene_xml_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run may have left under the same name. The directory is
        // not created here: tests that write files themselves must do that first, while SaveXML is
        // expected to make its own folders.
        fs::remove_all(dir_);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        SceneFixture::TearDown();
    }

    /// Nested nodes, a local node, vars, behaviours with saved values, a light and two animations.
    void BuildRichScene(Scene* scene)
    {
        scene->SetName("Rich");
        scene->CreateComponent<TestLight>()->SetColor(Color(0.05f, 0.1f, 0.15f, 1.0f));
        Node* box = scene->CreateChild("Box");
        box->SetTransform(Vector3(1.5f, -2.0f, 3.25f), Quaternion(10.0f, 20.0f, 30.0f), Vector3(1.0f, 2.0f, 0.5f));
        box->CreateComponent<Rotator>()->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));
        box->SetVar("Score", 12);
        // Holds the characters XML has to escape, both angle brackets, the ampersand and the
        // quote, so faulty escaping would change the text or break the file.
        box->SetVar("Title", std::string("a <b> & \"c\""));
        Node* inner = box->CreateChild("Inner");
        inner->SetEnabled(false);
        auto* rec = inner->CreateComponent<RecordingBehaviour>();
        rec->counter_ = 99;
        rec->label_ = "saved label";
        // 0.125 is a power of two and so exact in binary, which lets the tests compare it with
        // plain equality.
        rec->weight_ = 0.125f;
        TestLight* light = inner->CreateChild("Light")->CreateComponent<TestLight>();
        light->lightType_ = TLT_SPOT;
        light->range_ = 30.0f;

        // White to red and back over two seconds. Red is reached at exactly 1 s, the moment the
        // round trip test checks after loading.
        SharedPtr<ValueAnimation> color(new ValueAnimation(context_));
        color->SetKeyFrame(0.0f, Color::WHITE);
        color->SetKeyFrame(1.0f, Color::RED);
        color->SetKeyFrame(2.0f, Color::WHITE);
        light->SetAttributeAnimation("Color", color);
        SharedPtr<ValueAnimation> path(new ValueAnimation(context_));
        path->SetInterpolationMethod(IM_SPLINE);
        path->SetSplineTension(0.7f);
        path->SetKeyFrame(0.0f, Vector3(-30.0f, 5.0f, -30.0f));
        path->SetKeyFrame(1.0f, Vector3(30.0f, 5.0f, -30.0f));
        path->SetKeyFrame(2.0f, Vector3(-30.0f, 5.0f, -30.0f));
        // Wrap mode and speed differ from what the colour animation uses, so the file has to carry
        // both. At speed 0.5 the two-second path takes four seconds of scene time.
        inner->SetAttributeAnimation("Position", path, WM_CLAMP, 0.5f);

        // A local node is saved along with the replicated ones and has to come back local.
        scene->CreateChild("LocalThing", LOCAL)->SetPosition(Vector3(7.0f, 8.0f, 9.0f));
    }

    fs::path dir_;
};

TEST_F(SceneXMLTest, RoundTripGivesTheSameFile)
{
    BuildRichScene(scene_);
    // Moves the animations off their start, so that the saved text includes a playing time of 0.3
    // s and not just zero.
    scene_->Update(0.3f);
    std::string first = SaveText(scene_);

    // Neither Data nor Scenes exists yet, so this also covers SaveXML creating the missing
    // folders.
    std::string file = (dir_ / "Data" / "Scenes" / "Rich.xml").string();
    ASSERT_TRUE(scene_->SaveXML(file));
    EXPECT_EQ(scene_->GetFileName(), file);

    SharedPtr<Scene> loaded(new Scene(context_));
    ASSERT_TRUE(loaded->LoadXML(file));
    // Saving the loaded scene must give the same text as before, which covers everything that is
    // written without naming each attribute.
    EXPECT_EQ(SaveText(loaded), first);

    // Loading into the same, already populated scene replaces its content.
    scene_->CreateChild("Extra");
    ASSERT_TRUE(scene_->LoadXML(file));
    EXPECT_EQ(scene_->GetChild("Extra"), nullptr);
    EXPECT_EQ(SaveText(scene_), first);

    // And the loaded content is alive, not just text.
    Node* inner = loaded->GetChild("Inner", true);
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->IsEnabled());
    auto* rec = inner->GetComponent<RecordingBehaviour>();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->counter_, 99);
    EXPECT_EQ(rec->label_, "saved label");
    EXPECT_EQ(rec->weight_, 0.125f);
    Node* box = loaded->GetChild("Box");
    EXPECT_EQ(box->GetVar("Title").GetString(), "a <b> & \"c\"");
    EXPECT_EQ(box->GetVar("Score").GetInt(), 12);
    EXPECT_EQ(box->GetComponent<Rotator>()->rotationSpeed, Vector3(10.0f, 20.0f, 30.0f));
    TestLight* light = loaded->GetChild("Light", true)->GetComponent<TestLight>();
    EXPECT_EQ(light->lightType_, TLT_SPOT);
    EXPECT_EQ(light->range_, 30.0f);
    // The playing time comes from the file: a restarted animation would be at 0 here.
    EXPECT_NEAR(light->GetAttributeAnimationTime("Color"), 0.3f, 1e-6f);
    EXPECT_EQ(inner->GetAttributeAnimationWrapMode("Position"), WM_CLAMP);
    EXPECT_FALSE(loaded->GetChild("LocalThing")->IsReplicated());
    // Looking the node up by its own ID shows that the loaded scene has it registered, not merely
    // attached as a child.
    EXPECT_EQ(loaded->GetNode(box->GetID()), box);

    // Animations keep running after the load.
    loaded->Update(0.7f);
    // 0.3 s from the file plus this 0.7 s makes 1.0 s, the red key frame. Equals allows for the
    // rounding in that sum.
    EXPECT_TRUE(light->GetColor().Equals(Color::RED));
}

// Fixes the layout of the file itself. A round trip alone would still pass if saving and loading
// changed together, yet files already on disk would stop loading.
TEST_F(SceneXMLTest, FileShapeUsesNamedAttributeElements)
{
    Node* node = scene_->CreateChild("Plane");
    node->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    node->CreateComponent<Rotator>();
    pugi::xml_document doc;
    scene_->SaveXMLDocument(doc);
    pugi::xml_node root = doc.child("scene");
    ASSERT_TRUE(root);
    pugi::xml_node plane = root.child("node");
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane.attribute("id").as_uint(), node->GetID());
    EXPECT_STREQ(plane.find_child_by_attribute("attribute", "name", "Name").attribute("value").value(), "Plane");
    EXPECT_STREQ(plane.find_child_by_attribute("attribute", "name", "Position").attribute("value").value(), "1 2 3");
    // The identity rotation, which shows that w is written first, followed by x, y and z.
    EXPECT_STREQ(plane.find_child_by_attribute("attribute", "name", "Rotation").attribute("value").value(),
                 "1 0 0 0");
    EXPECT_STREQ(plane.find_child_by_attribute("attribute", "name", "Is Enabled").attribute("value").value(), "true");
    pugi::xml_node rotator = plane.child("component");
    EXPECT_STREQ(rotator.attribute("type").value(), "Rotator");
    // Only the presence of Data is checked here. Its content, one typed element for each written
    // value, is covered by the next test.
    EXPECT_TRUE(rotator.find_child_by_attribute("attribute", "name", "Data"));
}

TEST_F(SceneXMLTest, BehaviourValuesAreSavedTypedAndRoundTrip)
{
    // Has to come before CreateComponent and LoadXML, as both need the factory.
    TypedBehaviour::RegisterObject(context_);
    Node* node = scene_->CreateChild("Holder");
    node->CreateComponent<Rotator>()->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));
    auto* typed = node->CreateComponent<TypedBehaviour>();
    typed->flag_ = true;
    // Above 127, so reading it as a signed byte would give a negative number. The next value, nine
    // thousand million below zero, does not fit in 32 bits.
    typed->level_ = 250;
    typed->big_ = -9000000000LL;
    // Neither 0.1 nor one third is exact in binary, so the equality checks below hold only if the
    // text has enough digits to restore the same bits.
    typed->ratio_ = 0.1f;
    typed->precise_ = 1.0 / 3.0;
    typed->turn_ = Quaternion(10.0f, 20.0f, 30.0f);
    typed->tint_ = Color(0.1f, 0.2f, 0.3f, 0.4f);
    typed->text_ = "a <b> & \"c\"";
    typed->key_ = StringHash("Target");
    // Zero bytes and bytes above 127 at both ends, to catch code that treats the buffer as a
    // terminated or signed string.
    typed->blob_ = {0, 1, 254, 255};
    typed->box_ = BoundingBox(Vector3(-1.5f, -2.0f, -3.0f), Vector3(4.0f, 5.0f, 6.25f));
    typed->extra_[StringHash("Lives")] = 3;

    pugi::xml_document doc;
    scene_->SaveXMLDocument(doc);
    pugi::xml_node rotator = doc.child("scene").child("node").find_child_by_attribute("component", "type", "Rotator");
    pugi::xml_node data = rotator.find_child_by_attribute("attribute", "name", "Data");
    ASSERT_TRUE(data);
    // Data has child elements in place of a value attribute. The value attribute is the older
    // form, which is still read but no longer written.
    EXPECT_FALSE(data.attribute("value"));
    pugi::xml_node value = data.child("variant");
    EXPECT_STREQ(value.attribute("type").value(), "Vector3");
    EXPECT_STREQ(value.attribute("value").value(), "10 20 30");
    // Rotator writes a single Vector3, so there must be exactly one element.
    EXPECT_FALSE(value.next_sibling());

    std::string first = SaveText(scene_);
    SharedPtr<Scene> loaded(new Scene(context_));
    MemoryBuffer source(first.data(), static_cast<unsigned>(first.size()));
    ASSERT_TRUE(loaded->LoadXML(source));
    EXPECT_EQ(SaveText(loaded), first);

    auto* back = loaded->GetComponent<TypedBehaviour>(true);
    // A missing component would mean the type was skipped on load, so the test stops here before
    // using the pointer.
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->flag_);
    EXPECT_EQ(back->level_, 250);
    EXPECT_EQ(back->big_, -9000000000LL);
    EXPECT_EQ(back->ratio_, 0.1f);
    EXPECT_EQ(back->precise_, 1.0 / 3.0);
    EXPECT_EQ(back->turn_, typed->turn_);
    EXPECT_EQ(back->tint_, typed->tint_);
    EXPECT_EQ(back->text_, typed->text_);
    EXPECT_EQ(back->key_, StringHash("Target"));
    EXPECT_EQ(back->blob_, typed->blob_);
    EXPECT_EQ(back->box_, typed->box_);
    EXPECT_EQ(back->extra_[StringHash("Lives")].GetInt(), 3);
    EXPECT_EQ(loaded->GetComponent<Rotator>(true)->rotationSpeed, Vector3(10.0f, 20.0f, 30.0f));
}

TEST_F(SceneXMLTest, SavedValuesOfTheWrongTypeLoadAsZeroWithAWarning)
{
    // Rotator reads a Vector3; a Float there must not be half used or crash.
    const char* text = "<scene><node id=\"2\"><attribute name=\"Name\" value=\"Spinner\"/>"
                       "<component type=\"Rotator\" id=\"3\"><attribute name=\"Data\">"
                       "<variant type=\"Float\" value=\"5\"/></attribute></component>"
                       "<node id=\"4\"><attribute name=\"Name\" value=\"After\"/></node></node></scene>";
    MemoryBuffer source(text, static_cast<unsigned>(strlen(text)));
    ASSERT_TRUE(scene_->LoadXML(source));
    Rotator* rotator = scene_->GetComponent<Rotator>(true);
    ASSERT_NE(rotator, nullptr);
    // The result is zero in all three parts; the 5 must not end up in x.
    EXPECT_EQ(rotator->rotationSpeed, Vector3::ZERO);
    // The warning has to be the last message logged and has to name the component type, so that
    // the faulty element can be found.
    EXPECT_NE(Log::GetLastMessage().find("Rotator"), std::string::npos) << Log::GetLastMessage();
    EXPECT_NE(scene_->GetChild("After", true), nullptr);
}

TEST_F(SceneXMLTest, OlderHexDataStillLoadsOnceAndSavesTyped)
{
    // Packs the values in the order RecordingBehaviour reads them: counter, label, weight. Turned
    // into hex text, they form the value attribute of an older file.
    VectorBuffer bytes;
    bytes.WriteInt(99);
    bytes.WriteString("old");
    bytes.WriteFloat(0.5f);
    std::string hex = Variant(bytes.GetBuffer()).ToString();
    std::string text = "<scene><node id=\"2\">"
                       "<component type=\"Rotator\" id=\"3\"><attribute name=\"Is Enabled\" value=\"false\"/>"
                       "<attribute name=\"Data\" value=\"00 00 20 41 00 00 a0 41 00 00 f0 41\"/></component>"
                       "<component type=\"RecordingBehaviour\" id=\"4\"><attribute name=\"Data\" value=\"" +
                       hex + "\"/></component></node></scene>";
    auto& log = RecordingBehaviour::Log();
    // Log returns one list shared by all instances, so entries from earlier tests would otherwise
    // be counted.
    log.clear();
    MemoryBuffer source(text.data(), static_cast<unsigned>(text.size()));
    ASSERT_TRUE(scene_->LoadXML(source));

    Rotator* rotator = scene_->GetComponent<Rotator>(true);
    ASSERT_NE(rotator, nullptr);
    EXPECT_EQ(rotator->rotationSpeed, Vector3(10.0f, 20.0f, 30.0f));
    // The other attributes of an old element still load.
    EXPECT_FALSE(rotator->IsEnabled());
    auto* rec = scene_->GetComponent<RecordingBehaviour>(true);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->counter_, 99);
    EXPECT_EQ(rec->label_, "old");
    EXPECT_EQ(rec->weight_, 0.5f);
    // Exactly one of each, in this order: the older form goes through the same start and load
    // steps as the typed one.
    EXPECT_EQ(log, (std::vector<std::string>{"Start ", "Load "}));

    std::string saved = SaveText(scene_);
    EXPECT_NE(saved.find("<variant type=\"Vector3\" value=\"10 20 30\""), std::string::npos) << saved;
    // Saving converts the data: the hex text is gone, and the next load takes the typed path.
    EXPECT_EQ(saved.find(hex), std::string::npos);
}

// A behaviour's Load may rely on what its Start has set up, so the order is part of the contract.
TEST_F(SceneXMLTest, LoadRunsStartBeforeLoad)
{
    auto* rec = scene_->CreateChild("N")->CreateComponent<RecordingBehaviour>();
    rec->tag_ = "";
    VectorBuffer buffer;
    ASSERT_TRUE(scene_->SaveXML(buffer));
    auto& log = RecordingBehaviour::Log();
    // Cleared after saving, so that only events from the load are left. The load also removes the
    // component created above, and the expected list shows that this adds no entry.
    log.clear();
    MemoryBuffer source(buffer.GetBuffer());
    ASSERT_TRUE(scene_->LoadXML(source));
    EXPECT_EQ(log, (std::vector<std::string>{"Start ", "Load "}));
}

// A load must either replace the whole scene or change nothing. The scene is filled first, because
// an empty one could not show a partial loss.
TEST_F(SceneXMLTest, FailedLoadLeavesTheSceneUntouched)
{
    BuildRichScene(scene_);
    std::string before = SaveText(scene_);
    // An ofstream does not create folders, so without this the case files would not exist and each
    // load would fail for the wrong reason.
    fs::create_directories(dir_);

    // The first three are refused as documents. The others are well-formed XML with one unreadable
    // value each, placed in a node, a component, a behaviour's data and a key frame, so a fault
    // found deep in the tree also has to cancel the load.
    const std::pair<const char*, const char*> cases[] = {
        {"truncated", "<scene id=\"1\"><node id=\"2\"><attribute name=\"Name\" value=\"A\"/>"},
        {"wrong root", "<node id=\"2\"/>"},
        {"empty", ""},
        {"bad position", "<scene><node id=\"5\"><attribute name=\"Position\" value=\"1 two 3\"/></node></scene>"},
        {"bad id", "<scene><node id=\"-4\"/></scene>"},
        {"bad component attribute",
         "<scene><node><component type=\"TestLight\"><attribute name=\"Color\" value=\"red\"/></component></node>"
         "</scene>"},
        {"bad behaviour value",
         "<scene><node><component type=\"Rotator\"><attribute name=\"Data\">"
         "<variant type=\"Vector3\" value=\"1 two 3\"/></attribute></component></node></scene>"},
        {"bad key frame",
         "<scene><node><attributeanimation name=\"Position\"><valueanimation valuetype=\"Vector3\">"
         "<keyframe time=\"0\" value=\"1\"/></valueanimation></attributeanimation></node></scene>"},
    };
    for (const auto& [label, text] : cases)
    {
        std::string file = (dir_ / (std::string(label) + ".xml")).string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // LoadXML opens the file.
        std::ofstream(file) << text;
        EXPECT_FALSE(scene_->LoadXML(file)) << label;
        // Compared after each case and not once at the end, so that the label names the input
        // which changed the scene.
        EXPECT_EQ(SaveText(scene_), before) << label;
    }
    EXPECT_FALSE(scene_->LoadXML((dir_ / "missing.xml").string()));
    EXPECT_EQ(SaveText(scene_), before);
}

TEST_F(SceneXMLTest, UnknownComponentsAndAttributesAreSkipped)
{
    // Names that are not known are skipped, unlike unreadable values for known names, which fail
    // the load. Sound elements stand after the unknown ones to show that those are still read.
    const char* text = "<scene>"
                       "<node id=\"3\"><attribute name=\"Name\" value=\"Kept\"/>"
                       "<attribute name=\"Wobble\" value=\"9\"/>"
                       "<component type=\"NoSuchThing\" id=\"4\"/>"
                       "<component type=\"NoSuchThing\" id=\"5\"/>"
                       "<component type=\"TestLight\" id=\"6\"><attribute name=\"Range\" value=\"42\"/></component>"
                       "<node id=\"7\"><attribute name=\"Name\" value=\"Child\"/></node>"
                       "</node></scene>";
    MemoryBuffer source(text, static_cast<unsigned>(strlen(text)));
    ASSERT_TRUE(scene_->LoadXML(source));
    Node* kept = scene_->GetChild("Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetID(), 3u);
    // Of the three component elements only the TestLight counts; the two unknown ones leave no
    // placeholder.
    EXPECT_EQ(kept->GetNumComponents(), 1u);
    EXPECT_EQ(kept->GetComponent<TestLight>()->range_, 42.0f);
    // Components keep the ID from the file even when those before them were skipped.
    EXPECT_EQ(kept->GetComponent<TestLight>()->GetID(), 6u);
    EXPECT_NE(kept->GetChild("Child"), nullptr);
}

// The type is an enum that can be given by name or by number. A number beyond the last name is a
// warning and not a failed load, so LoadXML returns true in all four cases.
TEST_F(SceneXMLTest, EnumValuesOutsideTheirNamesAreRefusedWithAWarning)
{
    // Names and in-range numbers load; anything else keeps the previous value and says so.
    const struct
    {
        const char* value;
        TestLightType expected;
        bool warned;
    } cases[] = {
        {"Spot", TLT_SPOT, false},
        {"0", TLT_DIRECTIONAL, false},
        {"3", TLT_POINT, true},
        {"-1", TLT_POINT, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Replaces the last message before each load. Otherwise the warning for 3 would also
        // satisfy the check for -1.
        Log::WriteRaw("");
        const std::string text = std::string("<scene><node id=\"2\"><component type=\"TestLight\" id=\"3\">"
                                             "<attribute name=\"Light Type\" value=\"") +
                                 c.value + "\"/></component></node></scene>";
        MemoryBuffer source(text.data(), static_cast<unsigned>(text.size()));
        ASSERT_TRUE(scene_->LoadXML(source));
        TestLight* light = scene_->GetComponent<TestLight>(true);
        ASSERT_NE(light, nullptr);
        // The two refused cases expect TLT_POINT because the light is newly created by the load
        // and keeps the type it started with.
        EXPECT_EQ(light->lightType_, c.expected);
        EXPECT_EQ(Log::GetLastMessage().find("Light Type") != std::string::npos, c.warned) << Log::GetLastMessage();
    }
    // Values set from code or replication take the same check.
    TestLight* light = scene_->CreateComponent<TestLight>();
    EXPECT_FALSE(light->SetAttribute("Light Type", Variant(3)));
    EXPECT_TRUE(light->SetAttribute("Light Type", Variant(1)));
    // The refused 3 left no trace, and the accepted 1 is the number of TLT_SPOT.
    EXPECT_EQ(light->lightType_, TLT_SPOT);
}

TEST_F(SceneXMLTest, FailedSaveKeepsThePreviousFile)
{
    scene_->CreateChild("First");
    std::string file = (dir_ / "Scenes" / "Keep.xml").string();
    ASSERT_TRUE(scene_->SaveXML(file));
    std::string saved = SaveText(scene_);

    // A directory where the temporary file or the target must go makes the save fail.
    fs::create_directories(dir_ / "Blocked" / "Keep.xml");
    EXPECT_FALSE(scene_->SaveXML((dir_ / "Blocked" / "Keep.xml").string()));

    SharedPtr<Scene> check(new Scene(context_));
    ASSERT_TRUE(check->LoadXML(file));
    EXPECT_EQ(SaveText(check), saved);
}

// A prefab's IDs matter only inside its own file. Both copies come from the same text and must get
// new IDs in the scene.
TEST_F(SceneXMLTest, InstantiatePrefabWithFreshIDs)
{
    const char* text = "<node id=\"2\"><attribute name=\"Name\" value=\"Crate\"/>"
                       "<component type=\"TestLight\" id=\"2\"/>"
                       "<node id=\"3\"><attribute name=\"Name\" value=\"Lid\"/></node></node>";
    Node* existing = scene_->CreateChild("Existing");
    // Makes sure the clash is real: the prefab's root also has ID 2, and this node must still own
    // it afterwards.
    ASSERT_EQ(existing->GetID(), 2u);
    MemoryBuffer first(text, static_cast<unsigned>(strlen(text)));
    Node* a = scene_->InstantiateXML(first, Vector3(1.0f, 0.0f, 0.0f), Quaternion(0.0f, 90.0f, 0.0f));
    // Each copy reads from a buffer of its own, so the second starts at the first byte again.
    MemoryBuffer second(text, static_cast<unsigned>(strlen(text)));
    Node* b = scene_->InstantiateXML(second, Vector3(2.0f, 0.0f, 0.0f), Quaternion::IDENTITY, LOCAL);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(scene_->GetNode(2), existing);
    EXPECT_EQ(a->GetName(), "Crate");
    EXPECT_NE(a->GetChild("Lid"), nullptr);
    EXPECT_EQ(a->GetPosition(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(a->IsReplicated());
    EXPECT_FALSE(b->IsReplicated());
    // LOCAL applies to the whole subtree and not just to the root.
    EXPECT_FALSE(b->GetChild("Lid")->IsReplicated());
    EXPECT_NE(a->GetComponent<TestLight>()->GetID(), b->GetComponent<TestLight>()->GetID());

    // 48 is the length of the text without its terminator: 6 for the opening tag, 35 for the
    // attribute and 7 for the closing tag. Change it along with the text.
    MemoryBuffer bad("<node><attribute name=\"Scale\" value=\"x\"/></node>", 48);
    EXPECT_EQ(scene_->InstantiateXML(bad, Vector3::ZERO, Quaternion::IDENTITY), nullptr);
}

} // namespace Kelo::Test

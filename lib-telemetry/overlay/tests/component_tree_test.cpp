// The component tree: its XML read by element name and written back (read
// with xmllint), unknown elements and over-deep trees, drawing by added
// offsets with guides and selection frames, the selection box, hit tests,
// tree indexes, clones, the registry, and the arithmetic helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "Frame.h"
#include "TestBox.h"
#include "Xmllint.h"
#include "kavro/overlay/Component.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Box;
using overlay_test::Frame;
using overlay_test::TestBox;

// Reads a tree whose root element is a TestBox; trace lines go to `out`.
std::shared_ptr<TestBox> Read(const std::string& xml, std::string* out = nullptr, XMLTools::Doc* keep = nullptr) {
    TestBox::Register();
    auto doc = XMLTools::LoadXmlDocSafely(xml);
    auto root = std::make_shared<TestBox>();
    ::testing::internal::CaptureStdout();
    try {
        root->DeSerialize("", pugi::xpath_node(doc->document_element()));
    } catch (...) {
        const std::string lines = ::testing::internal::GetCapturedStdout();
        if (out) {
            *out = lines;
        }
        throw;
    }
    const std::string lines = ::testing::internal::GetCapturedStdout();
    if (out) {
        *out = lines;
    }
    if (keep) {
        *keep = doc;
    }
    return root;
}

// A chain of `levels` boxes below the root, as XML.
std::string Nested(int levels) {
    std::string xml;
    for (int i = 0; i < levels; ++i) {
        xml += "<TestBox x=\"1\"><Components>";
    }
    xml = "<TestBox><Components>" + xml + "<TestBox/>";
    for (int i = 0; i < levels; ++i) {
        xml += "</Components></TestBox>";
    }
    return xml + "</Components></TestBox>";
}

TEST(ComponentTree, ReadsByElementNameAndWritesBack) {
    std::string lines;
    const auto root = Read(R"(<TestBox x="1.5" y="-2" width="50" height="40">
        <Components>
          <TestBox x="3" y="4" width="10" height="12"><Components><TestBox x="0.25" width="2" height="2"/></Components></TestBox>
          <Speedometer x="9"><Components><TestBox/></Components></Speedometer>
          <Gauge width="10" height="10"/>
          <TestBox width="7" height="8"><Inputs><Input name="Value">Speed</Input></Inputs></TestBox>
        </Components></TestBox>)",
                           &lines);
    EXPECT_NE(lines.find("Unknown component type 'Speedometer'"), std::string::npos);
    EXPECT_NE(lines.find("Unknown component type 'Gauge'"), std::string::npos);
    ASSERT_EQ(root->getChildren().size(), 2u);
    const auto& first = root->getChildren()[0];
    const auto& last = root->getChildren()[1];
    EXPECT_EQ(first->getParent(), root.get());
    EXPECT_EQ(first->getX(), 3.0f);
    EXPECT_EQ(last->getX(), 0.0f);  // absent: 0
    EXPECT_EQ(last->getY(), 0.0f);
    ASSERT_EQ(first->getChildren().size(), 1u);
    EXPECT_EQ(first->getChildren()[0]->getParent(), first.get());
    EXPECT_EQ(first->getChildren()[0]->getTreeIndex(), (TreeIndex{0, 0}));
    EXPECT_EQ(last->getTreeIndex(), TreeIndex{1});
    EXPECT_EQ(first->getTag(), "Test Box (3.000000,4.000000)");

    kt::TempDir dir;
    auto doc = std::make_shared<pugi::xml_document>();
    const auto element = XMLTools::AddSubNode(doc, *doc, TestBox::kNodeName);
    root->Serialize("", doc, *element);
    const std::string file = dir.file("tree.xml");
    ASSERT_TRUE(XMLTools::SaveDocSafely(doc, file));
    using testing::XPath;
    EXPECT_EQ(XPath(file, "string(/TestBox/@x)"), "1.500000");
    EXPECT_EQ(XPath(file, "string(/TestBox/@y)"), "-2.000000");
    EXPECT_EQ(XPath(file, "count(/TestBox/Components/*)"), "2");
    EXPECT_EQ(XPath(file, "string(/TestBox/Components/TestBox[1]/Components/TestBox/@x)"), "0.250000");
    // A component without children writes no "Components" element.
    EXPECT_EQ(XPath(file, "count(/TestBox/Components/TestBox[2]/Components)"), "0");
    EXPECT_EQ(XPath(file, "count(//Components[not(*)])"), "0");
    // Attributes x, y first; the children before the inputs.
    EXPECT_EQ(XPath(file, "name(/TestBox/@*[1])"), "x");
    EXPECT_EQ(XPath(file, "name(/TestBox/@*[2])"), "y");
    EXPECT_EQ(XPath(file, "name(/TestBox/*[1])"), "Components");
    EXPECT_EQ(XPath(file, "name(/TestBox/*[2])"), "Inputs");
    EXPECT_EQ(XPath(file, "string(/TestBox/Components/TestBox[2]/Inputs/Input[@name='Value'])"), "Speed");
}

TEST(ComponentTree, MalformedTrees) {
    EXPECT_THROW(Read(R"(<TestBox><Components><TestBox x="twelve"/></Components></TestBox>)"), KTException);
    EXPECT_THROW(Read(R"(<TestBox y=""/>)"), KTException);
    // Deep trees fail like any malformed gauge instead of exhausting the
    // stack; the deepest allowed tree reads and draws.
    const auto deepest = Read(Nested(Component::kMaxTreeDepth - 1));
    Frame frame(8, 8);
    deepest->Draw(frame.g(), 0, 0, {}, true);
    deepest->DrawGuides(frame.g(), 0, 0);
    EXPECT_EQ(deepest->Clone()->getChildren().size(), 1u);
    for (int levels : {Component::kMaxTreeDepth, 100000}) {
        SCOPED_TRACE(levels);
        try {
            Read(Nested(levels));
            ADD_FAILURE() << "read";
        } catch (const KTException& e) {
            EXPECT_NE(std::string(e.what()).find("deeper than 64 levels"), std::string::npos) << e.what();
        }
    }
    // Attaching a subtree that would pass the limit is refused too.
    auto top = Box(0, 0, 1, 1);
    top->AddChild(deepest->getChildren()[0]->getChildren()[0]);
    EXPECT_THROW(Box(0, 0, 1, 1)->AddChild(deepest), KTException);
}

TEST(ComponentTree, Registry) {
    TestBox::Register();
    GaugeManager& manager = GaugeManager::getSingleton();
    EXPECT_THROW(manager.GetComponent("Gauge"), std::out_of_range);
    const auto first = manager.GetComponent(TestBox::kNodeName);
    manager.AddComponent(std::make_shared<TestBox>());
    EXPECT_EQ(manager.GetComponent(TestBox::kNodeName), first);
    EXPECT_EQ(manager.getComponentList().count("Gauge"), 0u);
}

TEST(ComponentTree, DrawsByAddedOffsets) {
    GraphicsFactory::Initialize(false);
    auto root = Box(10, 5, 0, 0);
    auto parent = Box(4, 6, 20, 20);
    auto child = Box(3, 2, 5, 4);
    child->color = Color::Blue;
    root->AddChild(parent);
    parent->AddChild(child);
    Frame frame(64, 64);
    root->Draw(frame.g(), 1, 2, {}, true);
    frame.finish();
    const auto box = frame.ink();
    EXPECT_EQ(box.left, 15);  // 1 + 10 + 4
    EXPECT_EQ(box.top, 13);   // 2 + 5 + 6
    EXPECT_EQ(box.right, 35);
    EXPECT_EQ(box.bottom, 33);
    // The child lies over its parent, at the parent's origin plus its own.
    EXPECT_EQ(frame.at(18, 15).b, 255);
    EXPECT_EQ(frame.at(22, 18).b, 255);
    EXPECT_EQ(frame.at(23, 19).r, 255);
    EXPECT_EQ(frame.at(17, 14).r, 255);
}

TEST(ComponentTree, GuidesAtRoundedPositions) {
    auto root = Box(0.4f, 0.3f, 60, 60);
    root->AddChild(Box(10.2f, 20.7f, 30.6f, 20));
    Frame frame(64, 64);
    root->DrawGuides(frame.g(), 0, 0);
    frame.finish();
    // L = round(10.6) = 11, T = round(21.0) = 21, R = round(30.6 + 11) = 42,
    // B = 41, centre (round(15.3 + 11), round(10 + 21)) = (26, 31). The
    // yellow mark pen lies over the dark-blue outline; a line of width 1 on
    // a whole coordinate covers half of the pixels on either side.
    auto yellowAt = [&](int x, int y) {
        const auto p = frame.at(x, y);
        return p.r > 100 && p.r == p.g && p.b < 100;
    };
    for (auto p : {std::pair<int, int>{13, 21},
                   {11, 23},
                   {40, 21},
                   {42, 23},
                   {13, 41},
                   {11, 39},
                   {40, 41},
                   {42, 39},
                   {24, 31},
                   {29, 31},
                   {26, 28}}) {
        SCOPED_TRACE(std::to_string(p.first) + "," + std::to_string(p.second));
        EXPECT_TRUE(yellowAt(p.first, p.second));
    }
    const auto blue = frame.at(10, 27);  // the outline beyond the top-left mark
    EXPECT_EQ(blue.b, 139);
    EXPECT_EQ(blue.r, 0);
    // The root draws no marks of its own.
    EXPECT_EQ(frame.at(3, 0).a, 0);
    EXPECT_EQ(frame.at(57, 59).a, 0);
}

TEST(ComponentTree, SelectionBoxAndFrames) {
    auto root = Box(5, 5, 100, 100);
    auto a = Box(0, 0, 0, 10);  // width 0: does not start the union
    auto b = Box(10, 10, 20, 10);
    auto c = Box(30, 20, 5, 5);
    auto grandchild = Box(2, 30, 4, 4);
    root->AddChild(a);
    root->AddChild(b);
    root->AddChild(c);
    c->AddChild(grandchild);
    RectangleF box;
    root->GetSelectionBox(0, 0, true, box);
    EXPECT_FLOAT_EQ(box.x, 15);
    EXPECT_FLOAT_EQ(box.y, 15);
    EXPECT_FLOAT_EQ(box.width, 26);   // to the grandchild's right, 41
    EXPECT_FLOAT_EQ(box.height, 44);  // to the grandchild's bottom, 59

    RectangleF selected;
    grandchild->setSelected(true);
    root->GetSelectionBox(0, 0, false, selected);
    EXPECT_FLOAT_EQ(selected.x, 37);
    EXPECT_FLOAT_EQ(selected.y, 55);
    EXPECT_FLOAT_EQ(selected.width, 4);
    RectangleF none;
    Box(0, 0, 9, 9)->GetSelectionBox(0, 0, true, none);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);

    Frame plain(64, 64), scalable(64, 64), rounded(64, 64);
    root->DrawSelection(plain.g());
    root->DrawScalableSelection(scalable.g());
    root->DrawRoundedSelection(rounded.g());
    plain.finish();
    scalable.finish();
    rounded.finish();
    const auto sky = plain.at(27, 15);  // on the top edge, pen width 5
    EXPECT_EQ(sky.r, 135);
    EXPECT_EQ(sky.g, 206);
    EXPECT_EQ(sky.b, 235);
    EXPECT_EQ(plain.at(27, 30).a, 0);
    const auto frameBox = plain.ink();
    EXPECT_EQ(frameBox.left, 12);  // 15 - 2.5, covered partly
    EXPECT_EQ(frameBox.bottom, 62);
    // Handles: white squares of 12 within gray ones of 18, on the corners.
    EXPECT_EQ(scalable.at(40, 15).r, 255);
    EXPECT_EQ(scalable.at(36, 59).g, 255);
    EXPECT_EQ(scalable.at(34, 59).g, 128);
    EXPECT_EQ(scalable.at(23, 15).r, 128);  // beyond the white, inside the gray
    EXPECT_EQ(scalable.at(15, 7).a, 255);   // 8 above the corner, inside 9
    EXPECT_EQ(scalable.at(15, 5).a, 0);
    // The rounded frame leaves the corners' outer pixels empty.
    EXPECT_EQ(rounded.at(13, 13).a, 0);
    EXPECT_EQ(rounded.at(27, 15).b, 235);
    // A tree without children draws a degenerate frame at the origin.
    Frame degenerate(16, 16);
    Box(3, 3, 9, 9)->DrawSelection(degenerate.g());
    degenerate.finish();
    EXPECT_TRUE(degenerate.ink().empty || degenerate.ink().right <= 3);
}

TEST(ComponentTree, HitTestsIndexesAndClones) {
    auto root = Box(100, 100, 500, 500);
    auto a = Box(0, 0, 50, 50);
    auto b = Box(20, 20, 50, 50);
    auto inner = Box(5, 5, 10, 10);
    root->AddChild(a);
    root->AddChild(b);
    b->AddChild(inner);
    EXPECT_EQ(root->FindChildComponent(0, 0, 110, 110), a);
    EXPECT_EQ(root->FindChildComponent(0, 0, 130, 130), inner);  // deepest
    EXPECT_EQ(root->FindChildComponent(0, 0, 140, 140), b);      // last drawn
    EXPECT_EQ(root->FindChildComponent(0, 0, 170, 170), b);      // edge included
    EXPECT_EQ(root->FindChildComponent(0, 0, 171, 171), nullptr);
    EXPECT_FALSE(root->SelectedComponentClicked(0, 0, 130, 130));
    inner->setSelected(true);
    EXPECT_TRUE(root->SelectedComponentClicked(0, 0, 135, 135));
    EXPECT_FALSE(root->SelectedComponentClicked(0, 0, 110, 110));
    std::vector<std::shared_ptr<Component>> found;
    root->FindChildComponents(found, 0, 0, RectangleF{124, 124, 2, 2});
    EXPECT_EQ(found, (std::vector<std::shared_ptr<Component>>{a, b, inner}));
    found.clear();
    root->FindChildComponents(found, 0, 0, RectangleF{151, 151, 10, 10});
    EXPECT_EQ(found, std::vector<std::shared_ptr<Component>>{b});

    EXPECT_EQ(inner->getTreeIndex(), (TreeIndex{1, 0}));
    EXPECT_EQ(inner->getAbsoluteParentOrigin(), (std::pair<float, float>{120, 120}));
    EXPECT_TRUE(inner->getHasASelectedParent() == false);
    b->setSelected(true);
    EXPECT_TRUE(inner->getHasASelectedParent());
    auto stray = Box(0, 0, 1, 1);
    stray->setParent(b.get());
    EXPECT_THROW(stray->getTreeIndex(), KTException);
    EXPECT_EQ(inner->getOwnerGauge(), nullptr);
    EXPECT_THROW(inner->GetGaugeDir(), KTException);

    const auto copy = root->Clone();
    ASSERT_EQ(copy->getChildren().size(), 2u);
    const auto& copiedB = copy->getChildren()[1];
    EXPECT_NE(copiedB, b);
    EXPECT_EQ(copiedB->getParent(), copy.get());
    EXPECT_TRUE(copiedB->getSelected());
    EXPECT_EQ(copiedB->getWidth(), 50);
    EXPECT_EQ(copiedB->getChildren()[0]->getParent(), copiedB.get());

    inner->ResizeToRect(RectangleF{1, 2, 0, -3}, 1, 1, 1);
    EXPECT_EQ(inner->getX(), 1);
    EXPECT_EQ(inner->getY(), 2);
    EXPECT_EQ(inner->getWidth(), Component::NEAR_ZERO);
    EXPECT_EQ(inner->getHeight(), Component::NEAR_ZERO);
}

// A component standing for the gauge at the root of a tree.
class FolderRoot : public TestBox {
public:
    explicit FolderRoot(const std::string& folder) : folder_(folder) {}

protected:
    const std::string* GaugeFolder() const override { return &folder_; }

private:
    std::string folder_;
};

TEST(ComponentTree, GaugePicturesByFolder) {
    kt::TempDir dir;
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=12x6", "-frames:v", "1", dir.file("p.png")}));
    auto root = std::make_shared<FolderRoot>(dir.path());
    auto child = Box(0, 0, 1, 1);
    root->AddChild(child);
    std::shared_ptr<Image> image;
    child->OpenGaugeImageFile(image, "", "p.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 12);
    child->OpenGaugeImageFile(image, "/nowhere", "p.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 0);
    child->OpenGaugeImageFile(image, dir.path(), "");
    EXPECT_EQ(image, nullptr);
    std::shared_ptr<Image> unattached;
    EXPECT_THROW(Box(0, 0, 1, 1)->OpenGaugeImageFile(unattached, "", "p.png"), KTException);
}

TEST(ComponentHelpers, RatiosLoopingAndPoints) {
    const TestBox box;
    struct Ratio {
        double min, max, value, ratio, clamped;
    } ratios[] = {{0, 100, 150, 1, 100}, {0, 100, 25, 0.25, 25}, {100, 0, 25, 0.75, 25},
                  {100, 0, -5, 1, 0},    {5, 5, 5, 1, 5},        {5, 5, 4, 0, 4},
                  {-5, -5, -6, 1, -6},   {-5, -5, -4, 0, -4},    {-10, 10, -20, 0, -10}};
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(std::to_string(r.min) + " " + std::to_string(r.max) + " " + std::to_string(r.value));
        double value = r.value;
        EXPECT_DOUBLE_EQ(box.SafeComputeRatio(r.min, r.max, value), r.ratio);
        EXPECT_DOUBLE_EQ(value, r.clamped);
    }
    struct Loop {
        double value, min, max, expected;
    } loops[] = {{370, 0, 360, 10}, {-10, 0, 360, 350}, {360, 0, 360, 0},   {725, 0, 360, 5},
                 {7, 3, 3, 3},      {400, 360, 0, 400}, {-10, 360, 0, 350}, {100, 360, 0, 100}};
    for (const Loop& l : loops) {
        SCOPED_TRACE(std::to_string(l.value) + " in " + std::to_string(l.min) + ".." + std::to_string(l.max));
        double value = l.value;
        Component::HandleLoopingValue(value, l.min, l.max);
        EXPECT_NEAR(value, l.expected, 1e-9);
    }
    float x = 0, y = 0;
    Component::CalculatePoint(90, 10, x, y);
    EXPECT_NEAR(x, 0, 1e-5);
    EXPECT_NEAR(y, 10, 1e-5);
    Component::CalculatePoint(0, -10, x, y);
    EXPECT_NEAR(x, -10, 1e-5);
    EXPECT_NEAR(y, 0, 1e-5);
    Component::CalculatePoint(45, 2, x, y);
    EXPECT_NEAR(x, std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(y, std::sqrt(2.0), 1e-6);
}

}  // namespace
}  // namespace Kinetra

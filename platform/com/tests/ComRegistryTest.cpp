/*
 * Tests the component registry through its free functions: factories are registered under a
 * ProgID, looked up by exact name and called to create objects. The tests share the registry, so
 * each has to leave it as it found it; the fixture removes the test ProgID afterwards, and the
 * test that removes the built-in decoder puts it back. A small component that reports its own name
 * shows which factory made an object.
 */
#include "ComDispatch.h"
#include "MimeDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A component that answers its own name, to tell factories apart.
class CNamedComponent : public IComDispatch {
public:
    explicit CNamedComponent(std::string name)
        : m_name(std::move(name)) {}
    ComResult PutProperty(const std::string&, bool) override { return kComUnknownName; }
    ComResult Invoke(const std::string& method, const std::vector<std::string>&,
                     std::string& result) override {
        if (method != "Name") {
            return kComUnknownName;
        }
        result = m_name;
        return kComOk;
    }
    std::string GetErrorText() const override { return std::string(); }

private:
    std::string m_name;
};

ComFactory NamedFactory(const std::string& name) {
    // Captures the name by value, so the factory can outlive the argument it was made from.
    return [name] { return std::make_unique<CNamedComponent>(name); };
}

std::string NameOf(const std::string& progId) {
    std::unique_ptr<IComDispatch> object;
    // A failed creation and an empty object both give the marker, so tests can compare strings
    // alone.
    if (ComCreateInstance(progId, object) != kComOk || !object) {
        return "<none>";
    }
    std::string result;
    object->Invoke("Name", {}, result);
    return result;
}

class ComRegistryTest : public testing::Test {
protected:
    // Runs after a failed assertion too. Tests that did not register the ID rely on removing an
    // absent one being harmless.
    void TearDown() override { ComUnregisterComponent(kTestProgId); }
    static constexpr const char kTestProgId[] = "Test.Component";
};

TEST_F(ComRegistryTest, BuiltInDecoderIsRegisteredWhenTheLibraryLoads) {
    EXPECT_TRUE(ComIsRegistered(kMimeDecoderProgId));
    std::unique_ptr<IComDispatch> object;
    ASSERT_EQ(ComCreateInstance(kMimeDecoderProgId, object), kComOk);
    EXPECT_NE(dynamic_cast<CMimeDecoder*>(object.get()), nullptr);
}

TEST_F(ComRegistryTest, UnknownProgIdIsANormalAnswerAndClearsTheObject) {
    // Starts with an object in place, so that the null check below proves the call cleared it.
    std::unique_ptr<IComDispatch> object = std::make_unique<CNamedComponent>("stale");
    EXPECT_EQ(ComCreateInstance("No.Such.Component", object), kComClassNotRegistered);
    EXPECT_EQ(object, nullptr);
    // ProgIDs are exact: a case variant of a registered one is another name.
    EXPECT_EQ(ComCreateInstance("mimedecoder.mimedecoder", object), kComClassNotRegistered);
}

TEST_F(ComRegistryTest, RegisterReplaceUnregisterAndRegisterAgain) {
    EXPECT_FALSE(ComIsRegistered(kTestProgId));
    ComRegisterComponent(kTestProgId, NamedFactory("first"));
    EXPECT_EQ(NameOf(kTestProgId), "first");
    ComRegisterComponent(kTestProgId, NamedFactory("second"));
    EXPECT_EQ(NameOf(kTestProgId), "second");

    ComUnregisterComponent(kTestProgId);
    EXPECT_FALSE(ComIsRegistered(kTestProgId));
    EXPECT_EQ(NameOf(kTestProgId), "<none>");
    ComUnregisterComponent(kTestProgId); // unregistering twice is harmless

    ComRegisterComponent(kTestProgId, NamedFactory("again"));
    EXPECT_EQ(NameOf(kTestProgId), "again");
}

TEST_F(ComRegistryTest, EachCreationGivesAnObjectOfItsOwn) {
    ComRegisterComponent(kTestProgId, NamedFactory("one"));
    // Both objects stay alive through the comparison; a freed one could pass its address on to the
    // next.
    std::unique_ptr<IComDispatch> first;
    std::unique_ptr<IComDispatch> second;
    ASSERT_EQ(ComCreateInstance(kTestProgId, first), kComOk);
    ASSERT_EQ(ComCreateInstance(kTestProgId, second), kComOk);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(ComRegistryTest, FactoryThatMakesNothingIsAFailure) {
    // The ProgID is known here, so the answer is kComFail and not kComClassNotRegistered.
    ComRegisterComponent(kTestProgId, [] { return std::unique_ptr<IComDispatch>(); });
    std::unique_ptr<IComDispatch> object;
    EXPECT_EQ(ComCreateInstance(kTestProgId, object), kComFail);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComRegistryTest, BuiltInComponentComesBackAfterUnregistering) {
    ComUnregisterComponent(kMimeDecoderProgId);
    std::unique_ptr<IComDispatch> object;
    // Not an ASSERT: the decoder has to be registered again below even when this check fails, or
    // tests that run later would miss it.
    EXPECT_EQ(ComCreateInstance(kMimeDecoderProgId, object), kComClassNotRegistered);
    ComRegisterComponent(kMimeDecoderProgId, [] { return std::make_unique<CMimeDecoder>(); });
    EXPECT_EQ(ComCreateInstance(kMimeDecoderProgId, object), kComOk);
}

} // namespace

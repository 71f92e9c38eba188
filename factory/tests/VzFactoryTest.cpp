// The factory by back-end type and store type: what it makes, what it
// refuses (with a native error), and how it releases.

#include "VzFactory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "QzStatus.h"
#include "Tessaly.h"
#include "VantryCorvaleDataSet.h"
#include "VantryCorvalePlace.h"
#include "VantryCorvaleServer.h"
#include "VantryCorvaleSession.h"
#include "VzDataSet.h"
#include "VzServer.h"
#include "VzSession.h"

namespace {

// Each case has a name, which the test's name and its printed parameter
// carry: raw bytes of the struct would change from build to build.
struct BackEndCase {
    // GoogleTest takes this as the suffix of the test's name, so it must be unique in its list and
    // made of letters, digits and underscores.
    const char* name;
    // A plain int, so that the table can hold numbers beside the named back ends, such as 19, 23
    // and -5.
    int backEnd;
    long result;
    const char* text; // native error text after a refusal
    int vzType;       // of the session made
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as the struct.
void PrintTo(const BackEndCase& c, std::ostream* out) {
    *out << c.name;
}

class FactoryBackEndTest : public ::testing::TestWithParam<BackEndCase> {};

TEST_P(FactoryBackEndTest, SessionByBackEnd) {
    CVzFactory factory;
    // The address 1 is a marker that must not be followed. If a refusal left it in place, the
    // release at the end of the test would try to delete it.
    IVzSession* session = reinterpret_cast<IVzSession*>(1); // set to null first
    EXPECT_EQ(factory.CreateVzSession(static_cast<VXODBCType>(GetParam().backEnd), "program",
                                      "user", "secret", session),
              GetParam().result);
    if (GetParam().result == 0) {
        // An ASSERT, because the next lines call methods on the session.
        ASSERT_NE(dynamic_cast<CVzSession*>(session), nullptr);
        EXPECT_EQ(session->GetVzType(), GetParam().vzType);
        // Comparing the two truth values checks both directions: type 2 comes with the version-8
        // class, and any other type comes without it.
        EXPECT_EQ(dynamic_cast<CVantryCorvaleSession*>(session) != nullptr,
                  GetParam().vzType == VZ_VANTRY_CORVALE);
        EXPECT_STREQ(session->GetScrivaUserName(), "user");
        EXPECT_EQ(factory.GetNativeErrorCode(), 0);
    } else {
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(factory.GetNativeErrorCode(), -1);
        EXPECT_STREQ(factory.GetNativeErrorText(), GetParam().text);
    }
    // Runs after a refusal as well, where the pointer is null and the release still gives 0.
    EXPECT_EQ(factory.ReleaseVzSession(session), 0);
    EXPECT_EQ(session, nullptr);
}

// Numbers on both sides of the known back ends lead to version 7: 19, 23, 0 and -5 as well as 20
// itself. The 0 given as the type for back end 22 is not read, since no session is made.
INSTANTIATE_TEST_SUITE_P(
    BackEnds, FactoryBackEndTest,
    ::testing::Values(
        BackEndCase{"Version7", 20, 0, "", 1}, BackEndCase{"ZeroIsVersion7", 0, 0, "", 1},
        BackEndCase{"BelowIsVersion7", 19, 0, "", 1}, BackEndCase{"AboveIsVersion7", 23, 0, "", 1},
        BackEndCase{"NegativeIsVersion7", -5, 0, "", 1}, BackEndCase{"Version8", 21, 0, "", 2},
        BackEndCase{"StavernIsRefused", 22, -1, "back-end type 22 is not supported", 0}),
    [](const ::testing::TestParamInfo<BackEndCase>& info) { return info.param.name; });

// The type is a plain int for the same purpose as above: 0 and 7 are to be tried as well.
struct TypeCase {
    const char* name;
    int type;
    long result;
};

void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << c.name;
}

class FactoryTypeTest : public ::testing::TestWithParam<TypeCase> {};

// Places, servers and data sets follow the session's (or the given) type.
TEST_P(FactoryTypeTest, ObjectsByStoreType) {
    const auto type = static_cast<VzType>(GetParam().type);
    const bool made = GetParam().result == 0;
    CVzFactory factory;
    // The session lives on the stack and is not passed to a Release. It outlives the place and
    // server made from it, which point to it.
    CVzSession session(type, "program", "user", "secret");

    ITessaly* place = nullptr;
    EXPECT_EQ(
        factory.CreateVzDatabase(&session, "demo7", "alpha-srv", "main.qdb", "tessaly", place),
        GetParam().result);
    // A dynamic_cast of a null pointer gives null, so for a refused type this also checks that the
    // place was set to null.
    EXPECT_EQ(dynamic_cast<CTessaly*>(place) != nullptr, made);
    EXPECT_EQ(factory.ReleaseVzDatabase(place), 0);
    EXPECT_EQ(place, nullptr);

    IVzServer* server = nullptr;
    EXPECT_EQ(factory.CreateVzServer(&session, "alpha-srv", server), GetParam().result);
    EXPECT_EQ(dynamic_cast<CVzServer*>(server) != nullptr, made);
    IVzServer* kept = server;
    EXPECT_EQ(factory.ReleaseVzServer(server), 0);
    EXPECT_EQ(server, kept); // by value: the caller's pointer stays as it was

    IVzDataSet* dataSet = nullptr;
    // The form and folder may be null when a data set is made. The type comes from the table, not
    // from the session.
    EXPECT_EQ(factory.CreateVzDataSet(type, nullptr, nullptr, dataSet), GetParam().result);
    EXPECT_EQ(dynamic_cast<CVzDataSet*>(dataSet) != nullptr, made);
    EXPECT_EQ(factory.ReleaseVzDataSet(dataSet), 0);
    EXPECT_EQ(dataSet, nullptr);

    // For type 3 all three Create calls are refused, and the releases after them leave the error
    // as it is.
    EXPECT_EQ(factory.GetNativeErrorCode(), made ? 0 : -1);
    EXPECT_EQ(factory.GetNativeErrorText().IsEmpty(), made);
}

// Type 2 is not listed, because the session in this test is of the version-7 class and would be
// refused for places and servers. The version-8 tests below cover that type.
INSTANTIATE_TEST_SUITE_P(
    Types, FactoryTypeTest,
    ::testing::Values(TypeCase{"Version7", 1, 0}, TypeCase{"ZeroIsVersion7", 0, 0},
                      TypeCase{"OtherIsVersion7", 7, 0}, TypeCase{"ThreeIsRefused", 3, -1}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

// Back end 21 makes the version-8 classes all the way down; releasing them
// through the factory frees them (LeakSanitizer checks).
TEST(FactoryVersion8Test, BackEnd21MakesAndReleasesVersion8Objects) {
    CVzFactory factory;
    IVzSession* session = nullptr;
    ASSERT_EQ(factory.CreateVzSession(VXODBC_VANTRY_CORVALE, "program", "user", "secret", session),
              0);
    ASSERT_NE(dynamic_cast<CVantryCorvaleSession*>(session), nullptr);
    EXPECT_EQ(session->GetVzType(), VZ_VANTRY_CORVALE);
    EXPECT_STREQ(session->GetScrivaUserName(), "user");

    ITessaly* place = nullptr;
    ASSERT_EQ(factory.CreateVzDatabase(session, "demo8", "alpha-srv", "main.qdb", "tessaly", place),
              0);
    EXPECT_NE(dynamic_cast<CVantryCorvalePlace*>(place), nullptr);

    IVzServer* server = nullptr;
    ASSERT_EQ(factory.CreateVzServer(session, "alpha-srv", server), 0);
    EXPECT_NE(dynamic_cast<CVantryCorvaleServer*>(server), nullptr);

    IVzDataSet* dataSet = nullptr;
    // A data set takes no session, so its edition has to be passed on by hand from the session's
    // type.
    ASSERT_EQ(factory.CreateVzDataSet(session->GetVzType(), nullptr, nullptr, dataSet), 0);
    EXPECT_NE(dynamic_cast<CVantryCorvaleDataSet*>(dataSet), nullptr);

    // The session goes last, since the place and server hold a pointer to it.
    EXPECT_EQ(factory.ReleaseVzDataSet(dataSet), 0);
    EXPECT_EQ(dataSet, nullptr);
    EXPECT_EQ(factory.ReleaseVzServer(server), 0);
    EXPECT_EQ(factory.ReleaseVzDatabase(place), 0);
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(factory.ReleaseVzSession(session), 0);
    EXPECT_EQ(session, nullptr);
    // No call in the whole sequence, releases included, left an error behind.
    EXPECT_EQ(factory.GetNativeErrorCode(), 0);
}

// The data set's edition follows the type given, not the session's: the
// factory asks for no session at all.
TEST(FactoryVersion8Test, DataSetEditionFollowsTheTypeArgument) {
    CVzFactory factory;
    IVzDataSet* dataSet = nullptr;
    ASSERT_EQ(factory.CreateVzDataSet(VZ_VANTRY_CORVALE, nullptr, nullptr, dataSet), 0);
    EXPECT_NE(dynamic_cast<CVantryCorvaleDataSet*>(dataSet), nullptr);
    // The release sets the pointer to null, and the variable is then used again for the other
    // edition.
    factory.ReleaseVzDataSet(dataSet);

    ASSERT_EQ(factory.CreateVzDataSet(VZ_TESSALY, nullptr, nullptr, dataSet), 0);
    EXPECT_NE(dynamic_cast<CVzDataSet*>(dataSet), nullptr);
    // Together with the line above this pins the edition: a data set was made, and it is not of
    // the version-8 class.
    EXPECT_EQ(dynamic_cast<CVantryCorvaleDataSet*>(dataSet), nullptr);
    factory.ReleaseVzDataSet(dataSet);
}

// A version-7 session that only claims type 2 cannot carry a version-8 place
// or server: they would take it for a version-8 session.
TEST(FactoryVersion8Test, AVersion7SessionOfType2IsRefusedForPlacesAndServers) {
    CVzFactory factory;
    // GetVzType says 2, but the object is a plain CVzSession. The factory has to look at the class
    // as well as at the number to tell the difference.
    CVzSession session(VZ_VANTRY_CORVALE, "program", "user", "secret");
    ITessaly* place = reinterpret_cast<ITessaly*>(1);
    EXPECT_EQ(factory.CreateVzDatabase(&session, "demo8", "alpha-srv", "main.qdb", "", place), -1);
    EXPECT_EQ(place, nullptr);
    EXPECT_STREQ(factory.GetNativeErrorText(),
                 "the session is not a session of the version-8 store");
    IVzServer* server = reinterpret_cast<IVzServer*>(1);
    EXPECT_EQ(factory.CreateVzServer(&session, "alpha-srv", server), -1);
    EXPECT_EQ(server, nullptr);
}

TEST(FactoryTest, NullSessionIsRefusedWithAText) {
    CVzFactory factory;
    ITessaly* place = reinterpret_cast<ITessaly*>(1);
    // The refusal has to come before anything is read from the session.
    EXPECT_EQ(factory.CreateVzDatabase(nullptr, "p", "s", "main.qdb", "", place), -1);
    EXPECT_EQ(place, nullptr);
    EXPECT_STREQ(factory.GetNativeErrorText(), "no session");
    IVzServer* server = reinterpret_cast<IVzServer*>(1);
    EXPECT_EQ(factory.CreateVzServer(nullptr, "s", server), -1);
    EXPECT_EQ(server, nullptr);
    // The code is checked after the second refusal, so it covers the server call too.
    EXPECT_EQ(factory.GetNativeErrorCode(), -1);
}

TEST(FactoryTest, ReleasingNullGivesZero) {
    CVzFactory factory;
    IVzSession* session = nullptr;
    ITessaly* place = nullptr;
    IVzDataSet* dataSet = nullptr;
    EXPECT_EQ(factory.ReleaseVzSession(session), 0);
    EXPECT_EQ(factory.ReleaseVzDatabase(place), 0);
    EXPECT_EQ(factory.ReleaseVzDataSet(dataSet), 0);
    // The server is taken by value, so a literal null can be passed. The other three take a
    // reference and need a variable.
    EXPECT_EQ(factory.ReleaseVzServer(nullptr), 0);
    EXPECT_EQ(session, nullptr);
}

TEST(FactoryTest, AssignmentCopiesTheNativeError) {
    CVzFactory refused;
    IVzSession* session = nullptr;
    // Refused on purpose, to give the source factory an error worth copying.
    ASSERT_EQ(refused.CreateVzSession(VXODBC_VANTRY_STAVERN, "", "", "", session), -1);
    CVzFactory other;
    other = refused;
    EXPECT_EQ(other.GetNativeErrorCode(), -1);
    EXPECT_STREQ(other.GetNativeErrorText(), "back-end type 22 is not supported");
    // The copy constructor is checked from the same source, next to the assignment above.
    CVzFactory copy(refused);
    EXPECT_STREQ(copy.GetNativeErrorText(), "back-end type 22 is not supported");
}

} // namespace

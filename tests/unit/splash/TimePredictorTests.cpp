#include "base/Owners.h"
#include "splash/TimePredictor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Each test uses a value of its own under the real key, removed again afterwards.
class RegistryTimePredictorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_valueName = L"Z:\\quor-tests\\" + std::wstring(name.begin(), name.end()) + L".exe";
        Remove();
    }
    void TearDown() override { Remove(); }

    void Store(const void* bytes, DWORD size, DWORD type = REG_BINARY)
    {
        UniqueRegKey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, TIME_PREDICTOR_REGISTRY_KEY, 0, nullptr, 0, KEY_WRITE, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExW(key.get(), m_valueName.c_str(), 0, type, static_cast<const BYTE*>(bytes), size),
                  ERROR_SUCCESS);
    }
    void Store(const std::vector<uint32_t>& samples)
    {
        Store(samples.data(), static_cast<DWORD>(samples.size() * sizeof(uint32_t)));
    }

    std::vector<uint32_t> Stored()
    {
        uint32_t samples[16] = {};
        DWORD bytes = sizeof(samples);
        if (::RegGetValueW(HKEY_CURRENT_USER, TIME_PREDICTOR_REGISTRY_KEY, m_valueName.c_str(), RRF_RT_REG_BINARY,
                           nullptr, samples, &bytes) != ERROR_SUCCESS)
            return {};
        return std::vector<uint32_t>(samples, samples + bytes / sizeof(uint32_t));
    }

    void Remove() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, TIME_PREDICTOR_REGISTRY_KEY, m_valueName.c_str()); }

    std::wstring m_valueName;
};

TEST_F(RegistryTimePredictorTest, PredictsFromStoredDurations)
{
    struct Case
    {
        std::vector<uint32_t> stored;
        uint32_t expected;
        bool measured;
    } cases[] = {
        {{}, 10000, false},
        {{3000}, 3000, true},
        {{3000, 5000}, 3000, true},
        {{5000, 3000}, 3000, true},
        {{1000, 9000, 3000, 4000, 5000}, 4000, true},
        {{1000, 9000, 3000}, 3000, true},
        {{6, 1, 2, 3, 4, 5}, 3, true},
    };
    for (const Case& c : cases)
    {
        Remove();
        if (!c.stored.empty())
            Store(c.stored);
        RegistryTimePredictor predictor(m_valueName, 10000);
        uint32_t ms = 0;
        EXPECT_EQ(predictor.Predict(ms), c.measured) << testing::PrintToString(c.stored);
        EXPECT_EQ(ms, c.expected) << testing::PrintToString(c.stored);
    }
}

TEST_F(RegistryTimePredictorTest, OddSizesOtherTypesAndOversizedValuesCount)
{
    const uint8_t seven[7] = {0xB8, 0x0B, 0, 0, 1, 2, 3};
    Store(seven, sizeof(seven));
    RegistryTimePredictor predictor(m_valueName, 10000);
    uint32_t ms = 0;
    EXPECT_TRUE(predictor.Predict(ms));
    EXPECT_EQ(ms, 3000u);

    std::vector<uint32_t> seven_samples(7, 1234);
    Store(seven_samples);
    EXPECT_FALSE(predictor.Predict(ms)) << "a value longer than 24 bytes counts as nothing stored";
    EXPECT_EQ(ms, 10000u);

    uint32_t dword = 3000;
    Store(&dword, sizeof(dword), REG_DWORD);
    EXPECT_FALSE(predictor.Predict(ms)) << "a value of another type counts as nothing stored";
    EXPECT_EQ(ms, 10000u);
}

TEST_F(RegistryTimePredictorTest, RecordKeepsTheLatestFive)
{
    struct Case
    {
        std::vector<uint32_t> stored;
        uint32_t recorded;
        std::vector<uint32_t> expected;
    } cases[] = {
        {{}, 700, {700}},
        {{2000, 2500}, 3000, {2000, 2500, 3000}},
        {{1000, 9000, 3000, 4000, 5000}, 6000, {9000, 3000, 4000, 5000, 6000}},
        {{1, 2, 3, 4, 5, 6}, 7, {2, 3, 4, 5, 7}},
    };
    for (const Case& c : cases)
    {
        Remove();
        if (!c.stored.empty())
            Store(c.stored);
        RegistryTimePredictor predictor(m_valueName, 10000);
        uint32_t ms = 0;
        predictor.Predict(ms);
        predictor.Record(c.recorded);
        EXPECT_EQ(Stored(), c.expected) << testing::PrintToString(c.stored);
    }
}

TEST_F(RegistryTimePredictorTest, RecordWithoutPredictStoresTheNewDurationAlone)
{
    Store({1000, 2000});
    RegistryTimePredictor predictor(m_valueName, 10000);
    predictor.Record(4321);
    EXPECT_EQ(Stored(), std::vector<uint32_t>{4321});
}

// The mean without the extremes, of durations whose sum passes 32 bits.
TEST(PredictFromSamples, SumsPastThirtyTwoBits)
{
    const uint32_t most = 0xFFFFFFFF;
    struct Case
    {
        std::vector<uint32_t> samples;
        uint32_t expected;
    } cases[] = {
        {{1000, 9000, 3000, 4000, 5000}, 4000},
        {{3000000000u, 3000000000u, 3000000000u, 10}, 3000000000u},
        {{most, most, most, most, most}, most},
        {{most, most, most, most, most, most}, most},
        {{0, most, most}, most},
        {{1, most, 0x80000000u, 0x80000001u}, 0x80000000u},
        {{most, 0, most - 1, most - 3}, most - 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PredictFromSamples(c.samples.data(), static_cast<uint32_t>(c.samples.size())), c.expected) << c.samples.size() << " samples";
}

TEST_F(RegistryTimePredictorTest, LongDurationsPredictTheirMean)
{
    Store({3000000000u, 3000000000u, 3000000000u, 10});
    RegistryTimePredictor predictor(m_valueName, 10000);
    uint32_t ms = 0;
    EXPECT_TRUE(predictor.Predict(ms));
    EXPECT_EQ(ms, 3000000000u);
}

TEST(ConstTimePredictor, AlwaysTheSameDefaultAndLearnsNothing)
{
    ConstTimePredictor predictor(15000);
    uint32_t ms = 0;
    EXPECT_FALSE(predictor.Predict(ms));
    EXPECT_EQ(ms, 15000u);
    predictor.Record(1);
    EXPECT_FALSE(predictor.Predict(ms));
    EXPECT_EQ(ms, 15000u);
}

} // namespace

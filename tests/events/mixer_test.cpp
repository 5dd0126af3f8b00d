// /vol and $vol against a recording mixer: which line and control each switch reaches, the
// clamping of values, and a system without a mixer.
#include "events/events_fixture.h"
#include "media/mixer.h"

namespace events_test {
namespace {

struct MixerRecord {
    std::vector<std::string> log;
    unsigned value = 0;
    int present = 1;
};
MixerRecord *mixer_rec;

int rec_control(unsigned line, unsigned control, unsigned *value, int set)
{
    char entry[96];
    snprintf(entry, sizeof entry, "%s %u 0x%x%s", set ? "set" : "get", line, control,
             set ? (" " + std::to_string(*value)).c_str() : "");
    mixer_rec->log.push_back(entry);
    if (!mixer_rec->present)
        return 0;
    if (!set)
        *value = mixer_rec->value;
    return 1;
}
const MixerSeam recording_mixer = {rec_control};

struct Mixer : EventsTest {
    MixerRecord rec;
    void SetUp() override
    {
        EventsTest::SetUp();
        mixer_rec = &rec;
        mixer_set_seam(&recording_mixer);
    }
    void TearDown() override
    {
        mixer_set_seam(nullptr);
        EventsTest::TearDown();
    }
    std::vector<std::string> vol(const std::string &params)
    {
        rec.log.clear();
        EXPECT_EQ(1, script_run_command(status->hwnd, ("/vol " + params).c_str(), nullptr, 1, nullptr, nullptr, &conn))
            << params;
        script_clear_error();
        return rec.log;
    }
    std::string eval(const std::string &text)
    {
        rec.log.clear();
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
};

using Log = std::vector<std::string>;

TEST_F(Mixer, SwitchesPickTheLinesAndTheControls)
{
    struct Case {
        const char *params;
        Log log;
    } cases[] = {
        {"-v 70000", {"set 4 0x50030001 65535"}},
        {"-wm 30000", {"set 4104 0x50030001 30000", "set 4100 0x50030001 30000"}},
        {"-p 5", {"set 4104 0x50030001 5"}},
        {"-vu", {"set 4 0x20010002 1"}},
        {"-vu2 40000", {"set 4 0x20010002 0", "set 4 0x50030001 40000"}},
        {"-mvu1", {"set 4 0x20010002 1", "set 4100 0x20010002 1"}},
        {"-w 0", {"set 4104 0x50030001 0"}},
        // No line named, an unknown mute kind, a negative value: nothing.
        {"30000", {}},
        {"-vu3", {}},
        {"-p -5", {}},
        {"-v", {}},
        {"", {}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.log, vol(k.params)) << k.params;
}

TEST_F(Mixer, ReadsNameTheirLine)
{
    rec.value = 1234;
    struct Case {
        const char *text, *value;
        Log log;
    } cases[] = {
        {"$vol(master)", "1234", {"get 4 0x50030001"}},
        {"$vol(MASTER)", "1234", {"get 4 0x50030001"}},
        {"$vol(speakers)", "1234", {"get 4104 0x50030001"}},
        {"$vol(wave)", "1234", {"get 4104 0x50030001"}},
        {"$vol(MIDI).mute", "$true", {"get 4100 0x20010002"}},
        {"$vol(master).foo", "", {}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.value, eval(k.text)) << k.text;
        EXPECT_EQ(k.log, rec.log) << k.text;
    }
    rec.value = 0;
    EXPECT_EQ("$false", eval("$vol(wave).mute"));
}

TEST_F(Mixer, WithoutAMixerReadsAreNeutralAndWritesSilent)
{
    rec.present = 0;
    rec.value = 99;
    EXPECT_EQ("0", eval("$vol(master)"));
    EXPECT_EQ("$false", eval("$vol(master).mute"));
    EXPECT_EQ((Log{"set 4 0x50030001 5"}), vol("-v 5"));
}

}  // namespace
}  // namespace events_test

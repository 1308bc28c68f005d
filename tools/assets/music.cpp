// lumo-mx.s3m: the show's soundtrack, composed here note by note.
//
// A minor, 125 beats per minute: tempo 125 and speed 3 make 8 rows a beat and a 64-row pattern
// two bars (3.84 s). The song is 48 orders that follow the show: an intro under the titles
// (0-7), the main theme under scene 1 (8-21), a breakdown for the logo effect (22-27), the peak
// under scene 2 with the greetings on the beat (28-39) and an outro (40-47), then the end
// marker. Tempo and speed never change, so order n always begins at n × 3.84 s.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assets/generator.h"
#include "tools/assets/music_s3m.h"
#include "tools/assets/music_synth.h"

namespace {

constexpr int ORDERS = 48;
constexpr int ROWS = S3M_ROWS;
constexpr int BAR = 32;  // rows
constexpr int SONG_ROWS = ORDERS * ROWS;

enum Channel {
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_CLAP,
    CH_FX,  // crash and riser
    CH_BASS,
    CH_PAD1,
    CH_PAD2,
    CH_PAD3,
    CH_STAB1,
    CH_STAB2,
    CH_STAB3,
    CH_LEAD,
    CH_ECHO,      // the lead a dotted eighth later, on the other side
    CH_ARP,       // pluck or bell arpeggios
    CH_ARP_ECHO,  // and their echo
    CHANNELS
};
static_assert(CHANNELS <= S3M_MAX_CHANNELS);

// 0 left .. 15 right
const uint8_t CHANNEL_PAN[CHANNELS] = {7, 8, 10, 6, 9, 7, 2, 13, 10, 4, 11, 7, 8, 3, 12, 2};

constexpr int NO_NOTE = -1;
constexpr int CUT = -2;
constexpr int NO_VOLUME = -1;

// ---------------------------------------------------------------------------------------------
// The song as events on one row line, sliced into patterns at the end.

struct Event {
    int row, channel, note, instrument, volume;
    char effect;
    int info;
};

std::vector<Event> song_events;
std::vector<Event> song_cuts;  // note cuts, kept only where no other note starts

void put(int channel, int row, int note, int instrument, int volume, char effect = 0, int info = 0) {
    if (row < 0 || row >= SONG_ROWS) return;
    song_events.push_back({row, channel, note, instrument, volume, effect, info});
}

// A note of `length` rows (0: let it ring); MIDI numbering, 60 = C-4.
void note(int channel, int row, int midi, int instrument, int volume, int length = 0) {
    put(channel, row, midi, instrument, volume);
    if (length > 0 && row + length < SONG_ROWS) song_cuts.push_back({row + length, channel, CUT, 0, NO_VOLUME, 0, 0});
}

void volume_at(int channel, int row, int volume) { put(channel, row, NO_NOTE, 0, volume); }

uint8_t to_s3m_note(int midi) {
    if (midi == CUT) return S3M_NOTE_CUT;
    return s3m_note(midi / 12 - 1, midi % 12);
}

// ---------------------------------------------------------------------------------------------
// Harmony

struct Chord {
    int bass;     // root, MIDI
    bool minor;
    int pad[3];   // close voicing around C4
    int arp[4];   // chord tones for the arpeggios
    int lead;     // root for the lead's chord arpeggio
};

const Chord AM = {33, true, {57, 60, 64}, {69, 72, 76, 81}, 69};
const Chord FM = {29, false, {57, 60, 65}, {69, 72, 77, 81}, 65};
const Chord CM = {36, false, {55, 60, 64}, {67, 72, 76, 79}, 72};
const Chord GM = {31, false, {55, 59, 62}, {67, 71, 74, 79}, 67};
const Chord EMIN = {28, true, {55, 59, 64}, {67, 71, 76, 79}, 76};
const Chord EMAJ = {28, false, {56, 59, 64}, {68, 71, 76, 80}, 76};

// Two chords (bars) per order.
const Chord* const PROGRESSION[ORDERS][2] = {
    {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM},  // intro
    {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM},  // theme
    {&FM, &GM}, {&EMIN, &AM}, {&FM, &GM}, {&EMAJ, &EMAJ}, {&AM, &FM}, {&CM, &GM},                  // theme B
    {&FM, &GM}, {&EMIN, &AM}, {&FM, &GM}, {&EMIN, &AM}, {&FM, &GM}, {&EMAJ, &EMAJ},                // breakdown
    {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM},  // peak
    {&FM, &GM}, {&EMIN, &AM}, {&FM, &GM}, {&EMAJ, &EMAJ},                                           // peak B
    {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&CM, &GM}, {&AM, &FM}, {&AM, &AM},  // outro
};

const Chord& chord_at(int row) {
    int order = row / ROWS;
    return *PROGRESSION[order][(row % ROWS) / BAR];
}

// ---------------------------------------------------------------------------------------------
// Melodies: (row within the phrase, MIDI note, length in rows). A phrase is four bars.

struct Tone {
    int row, midi, length;
};

const std::vector<Tone> THEME_A = {
    {0, 76, 12},  {12, 74, 4},  {16, 72, 8},  {24, 76, 8},               // Am
    {32, 77, 12}, {44, 76, 4},  {48, 72, 8},  {56, 69, 8},               // F
    {64, 79, 12}, {76, 76, 4},  {80, 72, 4},  {84, 74, 4}, {88, 76, 8},  // C
    {96, 74, 16}, {112, 71, 8}, {120, 67, 8},                            // G
};
const std::vector<Tone> THEME_A2 = {
    {0, 76, 12},  {12, 74, 4}, {16, 72, 8},  {24, 76, 4}, {28, 81, 4},   // Am
    {32, 81, 12}, {44, 79, 4}, {48, 77, 8},  {56, 76, 8},                // F
    {64, 79, 8},  {72, 76, 4}, {76, 79, 4},  {80, 84, 8}, {88, 83, 8},   // C
    {96, 79, 12}, {108, 81, 4}, {112, 83, 16},                           // G
};
const std::vector<Tone> THEME_B = {
    {0, 81, 16},  {16, 79, 8},  {24, 77, 8},                             // F
    {32, 79, 12}, {44, 74, 4},  {48, 71, 8},  {56, 74, 8},               // G
    {64, 76, 16}, {80, 79, 8},  {88, 83, 8},                             // Em
    {96, 81, 24}, {120, 76, 4}, {124, 79, 4},                            // Am
};
const std::vector<Tone> THEME_B2 = {
    {0, 81, 12},  {12, 84, 4},  {16, 81, 8},  {24, 77, 8},               // F
    {32, 79, 12}, {44, 83, 4},  {48, 86, 8},  {56, 83, 8},               // G
    {64, 80, 16}, {80, 83, 8},  {88, 86, 8},                             // E
    {96, 88, 16}, {112, 86, 4}, {116, 84, 4}, {120, 83, 8},              // E
};
const std::vector<Tone> BREAK_MELODY = {
    {0, 81, 24},  {24, 84, 8},  {32, 83, 16}, {48, 79, 16},              // F G
    {64, 83, 24}, {88, 79, 8},  {96, 81, 32},                            // Em Am
};

void melody(int start, const std::vector<Tone>& tones, int volume, int transpose = 0) {
    for (const Tone& t : tones) note(CH_LEAD, start + t.row, t.midi + transpose, INS_LEAD, volume, t.length);
}

// The lead's chord arpeggios (effect J cycles root, third and fifth on every tick), in a
// 3+3+2 rhythm that lands on every beat: the greetings change on each of them.
void lead_arpeggios(int start, int rows, int volume) {
    static const int hit[6] = {0, 6, 12, 16, 22, 28};
    static const int lift[6] = {12, 0, 12, 0, 12, 7};
    for (int bar = start; bar < start + rows; bar += BAR) {
        const Chord& c = chord_at(bar);
        const int info = c.minor ? 0x37 : 0x47;
        for (int h = 0; h < 6; ++h) {
            int row = bar + hit[h];
            int end = bar + (h + 1 < 6 ? hit[h + 1] : BAR);
            int length = end - row - 1;
            put(CH_LEAD, row, c.lead + lift[h], INS_LEAD, volume, 'J', info);
            for (int r = row + 1; r < row + length; ++r) put(CH_LEAD, r, NO_NOTE, 0, NO_VOLUME, 'J', info);
            song_cuts.push_back({row + length, CH_LEAD, CUT, 0, NO_VOLUME, 0, 0});
        }
    }
}

// The echo: a copy of the lead six rows later, softer, on the other side.
void echo(int from_channel, int to_channel, int first_row, int last_row, int percent) {
    std::vector<Event> copies;
    for (const Event& e : song_events)
        if (e.channel == from_channel && e.row >= first_row && e.row < last_row) {
            Event c = e;
            c.channel = to_channel;
            c.row += 6;
            if (c.volume != NO_VOLUME) c.volume = c.volume * percent / 100;
            copies.push_back(c);
        }
    std::vector<Event> cut_copies;
    for (const Event& e : song_cuts)
        if (e.channel == from_channel && e.row >= first_row && e.row < last_row) {
            Event c = e;
            c.channel = to_channel;
            c.row += 6;
            cut_copies.push_back(c);
        }
    for (const Event& c : copies)
        if (c.row < SONG_ROWS) song_events.push_back(c);
    for (const Event& c : cut_copies)
        if (c.row < SONG_ROWS) song_cuts.push_back(c);
}

// ---------------------------------------------------------------------------------------------
// Parts, each written over a span of rows.

// Pads: a voice is struck again only when its note changes, so common tones ring on.
void pads(int start, int rows, int volume) {
    const int channel[3] = {CH_PAD1, CH_PAD2, CH_PAD3};
    const int instrument[3] = {INS_PAD_LEFT, INS_PAD_RIGHT, INS_PAD_LEFT};
    for (int v = 0; v < 3; ++v) {
        int last = NO_NOTE;
        for (int bar = start; bar < start + rows; bar += BAR) {
            int n = chord_at(bar).pad[v];
            if (n != last) note(channel[v], bar, n, instrument[v], volume);
            else volume_at(channel[v], bar, volume);
            last = n;
        }
    }
}

void pad_volume(int row, int volume) {
    for (int ch : {CH_PAD1, CH_PAD2, CH_PAD3}) volume_at(ch, row, volume);
}

// A swell or fade of the pads from one volume to another, one step every two rows.
void pad_ramp(int start, int rows, int from, int to) {
    for (int r = 0; r < rows; r += 2) pad_volume(start + r, from + (to - from) * r / rows);
}

void pads_off(int row) {
    for (int ch : {CH_PAD1, CH_PAD2, CH_PAD3}) put(ch, row, CUT, 0, NO_VOLUME);
}

enum BassStyle { BASS_LONG, BASS_OFFBEAT, BASS_ROLL, BASS_WALK };

void bass(int start, int rows, BassStyle style, int volume) {
    for (int bar = start; bar < start + rows; bar += BAR) {
        const Chord& c = chord_at(bar);
        const Chord& next = chord_at(bar + BAR < SONG_ROWS ? bar + BAR : bar);
        const int r = c.bass;
        switch (style) {
            case BASS_LONG:
                note(CH_BASS, bar, r, INS_BASS, volume, 28);
                note(CH_BASS, bar + 28, r + 12, INS_BASS, volume * 3 / 4, 4);
                break;
            case BASS_OFFBEAT:
                for (int b = 0; b < 4; ++b) note(CH_BASS, bar + b * 8 + 4, r, INS_BASS, volume, 3);
                break;
            case BASS_ROLL:
                // the gallop: root, octave, root on every beat, a turn into the next chord
                for (int b = 0; b < 4; ++b) {
                    int at = bar + b * 8;
                    note(CH_BASS, at, r, INS_BASS, volume, 3);
                    if (b < 3) {
                        note(CH_BASS, at + 4, r + 12, INS_BASS, volume * 7 / 8, 2);
                        note(CH_BASS, at + 6, r, INS_BASS, volume * 7 / 8, 2);
                    } else {
                        note(CH_BASS, at + 4, r + 7, INS_BASS, volume * 7 / 8, 2);
                        int approach = next.bass == r ? r + 12 : (next.bass > r ? next.bass - 2 : next.bass + 2);
                        note(CH_BASS, at + 6, approach, INS_BASS, volume * 7 / 8, 2);
                    }
                }
                break;
            case BASS_WALK: {
                // eighths through the chord: root, octave, fifth, octave, root, octave, third, fifth
                const int third = c.minor ? 3 : 4;
                const int step[8] = {0, 12, 7, 12, 0, 12, third, 7};
                for (int e = 0; e < 8; ++e) note(CH_BASS, bar + e * 4, r + step[e], INS_BASS, e % 2 ? volume * 7 / 8 : volume, 3);
                break;
            }
        }
    }
}

enum ArpStyle { ARP_UP, ARP_WAVE };

// Sixteenths (or eighths with step 4) through the chord tones.
void arpeggio(int start, int rows, int instrument, int step, ArpStyle style, int from_volume, int to_volume,
              int transpose = 0) {
    static const int up[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    static const int wave[8] = {0, 1, 2, 3, 2, 1, 3, 2};
    const int* order = style == ARP_UP ? up : wave;
    int i = 0;
    for (int r = 0; r < rows; r += step, ++i) {
        int row = start + r;
        const Chord& c = chord_at(row);
        int tone = order[i % 8];
        int volume = from_volume + (to_volume - from_volume) * r / rows;
        note(CH_ARP, row, c.arp[tone] + transpose, instrument, volume, instrument == INS_BELL ? 0 : step);
    }
}

// Chord stabs on the three stab channels at the given rows of every bar.
void stabs(int start, int rows, const std::vector<int>& hits, int length, int volume) {
    const int channel[3] = {CH_STAB1, CH_STAB2, CH_STAB3};
    for (int bar = start; bar < start + rows; bar += BAR) {
        const Chord& c = chord_at(bar);
        for (int h : hits)
            for (int v = 0; v < 3; ++v) note(channel[v], bar + h, c.pad[v] + 12, INS_STAB, volume, length);
    }
}

// Drums over one pattern.
enum HatStyle { HAT_NONE, HAT_OFFBEAT, HAT_SIXTEENTHS, HAT_OPEN };

void kick_four(int start, int volume) {
    for (int b = 0; b < 8; ++b) note(CH_KICK, start + b * 8, 60, INS_KICK, volume);
}

void backbeat(int start, int volume, bool clap) {
    for (int b = 1; b < 8; b += 2) {
        note(CH_SNARE, start + b * 8, 60, INS_SNARE, volume);
        if (clap) note(CH_CLAP, start + b * 8, 60, INS_CLAP, volume * 3 / 4);
    }
}

void hats(int start, HatStyle style, int volume) {
    for (int r = 0; r < ROWS; r += 2) {
        bool offbeat = r % 8 == 4;
        switch (style) {
            case HAT_NONE: break;
            case HAT_OFFBEAT:
                if (offbeat) note(CH_HAT, start + r, 60, INS_HAT, volume);
                break;
            case HAT_SIXTEENTHS:
                note(CH_HAT, start + r, 60, INS_HAT, offbeat ? volume : (r % 4 == 2 ? volume / 2 : volume / 3));
                break;
            case HAT_OPEN:  // the open hat on the offbeat, choked by the next closed one
                if (offbeat) note(CH_HAT, start + r, 60, INS_OPEN_HAT, volume * 3 / 4);
                else if (r % 4 == 2) note(CH_HAT, start + r, 60, INS_HAT, volume / 2);
                break;
        }
    }
}

void crash(int row, int volume = 48) { note(CH_FX, row, 60, INS_CRASH, volume); }
void riser(int row, int volume = 44) { note(CH_FX, row, 60, INS_RISER, volume); }

// A roll from `from_row` to `to_row` of a pattern: sixteenths, thirty-seconds from `fast_row`.
void snare_roll(int start, int from_row, int volume_from, int volume_to, int to_row = ROWS, int fast_row = 56) {
    for (int r = from_row; r < to_row; r += (r >= fast_row ? 1 : 2)) {
        int v = volume_from + (volume_to - volume_from) * (r - from_row) / (to_row - from_row);
        note(CH_SNARE, start + r, 60, INS_SNARE, v);
    }
}

// Nothing on the channel from `from` up to `to`: its notes there are taken out and the sound
// is cut.
void silence(int channel, int from, int to) {
    for (std::vector<Event>* list : {&song_events, &song_cuts}) {
        std::vector<Event> kept;
        for (const Event& e : *list)
            if (e.channel != channel || e.row < from || e.row >= to) kept.push_back(e);
        *list = kept;
    }
    put(channel, from, CUT, 0, NO_VOLUME);
}

void tom_fill(int start) {  // the kick tuned up, down the toms
    const int rows[6] = {48, 51, 54, 56, 59, 62};
    const int notes[6] = {74, 72, 69, 67, 64, 62};
    for (int i = 0; i < 6; ++i) note(CH_SNARE, start + rows[i], notes[i], INS_KICK, 40);
}

void groove(int start, HatStyle hat, bool clap, int kick_volume = 56) {
    kick_four(start, kick_volume);
    backbeat(start, 52, clap);
    hats(start, hat, 54);
}

// ---------------------------------------------------------------------------------------------
// The arrangement

int at(int order) { return order * ROWS; }

void compose() {
    song_events.clear();
    song_cuts.clear();

    // Intro (0-7): pads swell in under the first title, a bell, then plucks, the beat, the bass.
    pads(at(0), 8 * ROWS, 30);
    pad_ramp(at(0), 2 * ROWS, 6, 30);
    for (int r = 8; r < 2 * ROWS; r += 8) {
        const int tones[4] = {2, 3, 1, 2};
        note(CH_ARP, at(0) + r, chord_at(at(0) + r).arp[tones[(r / 8) % 4]] + 12, INS_BELL, 14 + r / 8);
    }
    arpeggio(at(2), 2 * ROWS, INS_PLUCK, 2, ARP_UP, 10, 26);
    arpeggio(at(4), 4 * ROWS, INS_PLUCK, 2, ARP_UP, 26, 26);
    bass(at(2), 2 * ROWS, BASS_LONG, 40);
    for (int o = 4; o < 6; ++o) {
        kick_four(at(o), o == 4 ? 44 : 52);
        hats(at(o), HAT_OFFBEAT, 44);
    }
    bass(at(4), 2 * ROWS, BASS_OFFBEAT, 48);
    for (int o = 6; o < 8; ++o) groove(at(o), HAT_OFFBEAT, false);
    bass(at(6), 2 * ROWS, BASS_ROLL, 48);
    snare_roll(at(7), 48, 20, 56);
    riser(at(7) + 16, 36);

    // Theme (8-21)
    crash(at(8));
    pads(at(8), 14 * ROWS, 22);
    melody(at(8), THEME_A, 44);
    melody(at(10), THEME_A2, 44);
    for (int o = 8; o < 12; ++o) groove(at(o), HAT_SIXTEENTHS, false);
    bass(at(8), 4 * ROWS, BASS_ROLL, 50);
    tom_fill(at(11));

    crash(at(12));
    melody(at(12), THEME_A, 44);
    melody(at(14), THEME_A2, 44);
    arpeggio(at(12), 4 * ROWS, INS_PLUCK, 2, ARP_WAVE, 20, 24);
    for (int o = 12; o < 16; ++o) groove(at(o), HAT_SIXTEENTHS, true);
    bass(at(12), 4 * ROWS, BASS_WALK, 50);
    snare_roll(at(15), 48, 24, 52);

    crash(at(16));
    melody(at(16), THEME_B, 44);
    melody(at(18), THEME_B2, 44);
    stabs(at(16), 4 * ROWS, {0, 6, 12, 20, 26}, 3, 22);
    for (int o = 16; o < 20; ++o) groove(at(o), HAT_OPEN, true);
    bass(at(16), 4 * ROWS, BASS_WALK, 50);
    snare_roll(at(19), 32, 16, 56);
    riser(at(19) + 16, 40);

    crash(at(20));
    melody(at(20), THEME_A, 44);
    arpeggio(at(20), 2 * ROWS, INS_PLUCK, 2, ARP_UP, 22, 22);
    for (int o = 20; o < 22; ++o) groove(at(o), HAT_SIXTEENTHS, true);
    bass(at(20), 2 * ROWS, BASS_ROLL, 50);
    tom_fill(at(21));
    echo(CH_LEAD, CH_ECHO, at(8), at(22), 40);

    // Breakdown (22-27): pads and bells, a slow melody, then the build.
    crash(at(22), 36);
    pads(at(22), 6 * ROWS, 34);
    bass(at(22), 4 * ROWS, BASS_LONG, 36);
    arpeggio(at(22), 4 * ROWS, INS_BELL, 4, ARP_WAVE, 22, 26);
    melody(at(24), BREAK_MELODY, 36);
    arpeggio(at(26), 2 * ROWS, INS_PLUCK, 2, ARP_UP, 12, 32);
    for (int b = 0; b < 8; ++b) note(CH_KICK, at(26) + b * 8, 60, INS_KICK, 30 + b * 3);
    for (int r = 0; r < 56; r += 4) note(CH_KICK, at(27) + r, 60, INS_KICK, 50 + r / 8);
    for (int r = 32; r < ROWS; r += 4) note(CH_SNARE, at(26) + r, 60, INS_SNARE, 20 + (r - 32) / 2);
    snare_roll(at(27), 0, 26, 50, 56, 48);
    hats(at(26), HAT_OFFBEAT, 36);
    hats(at(27), HAT_SIXTEENTHS, 44);
    bass(at(26), 2 * ROWS, BASS_OFFBEAT, 44);
    riser(at(27) + 16, 40);
    echo(CH_LEAD, CH_ECHO, at(22), at(26), 45);
    echo(CH_ARP, CH_ARP_ECHO, at(22), at(26), 45);
    // the drop: the last beat of the build holds its breath
    for (int ch : {CH_SNARE, CH_HAT, CH_BASS, CH_ARP, CH_KICK}) silence(ch, at(27) + 56, at(28));
    pad_ramp(at(27) + 40, 16, 34, 10);
    pads_off(at(27) + 56);

    // Peak (28-39): everything, with the chord arpeggios of the lead under the greetings.
    crash(at(28), 56);
    pads(at(28), 12 * ROWS, 22);
    melody(at(28), THEME_A, 46);
    melody(at(30), THEME_A2, 46);
    arpeggio(at(28), 4 * ROWS, INS_PLUCK, 2, ARP_UP, 22, 22);
    stabs(at(28), 4 * ROWS, {4, 12, 20, 28}, 2, 20);
    for (int o = 28; o < 40; ++o) groove(at(o), o < 32 ? HAT_OPEN : HAT_SIXTEENTHS, true);
    bass(at(28), 4 * ROWS, BASS_ROLL, 52);
    tom_fill(at(31));

    crash(at(32), 56);
    lead_arpeggios(at(32), 4 * ROWS, 40);
    arpeggio(at(32), 4 * ROWS, INS_PLUCK, 2, ARP_WAVE, 24, 24);
    stabs(at(32), 4 * ROWS, {0, 6, 12, 20, 26}, 3, 22);
    bass(at(32), 4 * ROWS, BASS_WALK, 52);
    snare_roll(at(35), 48, 24, 52);

    crash(at(36), 56);
    melody(at(36), THEME_B, 46);
    melody(at(38), THEME_B2, 46);
    arpeggio(at(36), 4 * ROWS, INS_PLUCK, 2, ARP_UP, 22, 22);
    stabs(at(36), 4 * ROWS, {4, 12, 20, 28}, 2, 20);
    bass(at(36), 4 * ROWS, BASS_ROLL, 52);
    snare_roll(at(39), 32, 16, 60);
    riser(at(39) + 16, 44);
    echo(CH_LEAD, CH_ECHO, at(28), at(40), 40);
    echo(CH_ARP, CH_ARP_ECHO, at(28), at(40), 35);

    // Outro (40-47): the theme once more, softer; the beat leaves, then the bass, then the pads.
    crash(at(40), 44);
    pads(at(40), 8 * ROWS, 26);
    melody(at(40), THEME_A, 38);
    for (int o = 40; o < 42; ++o) {
        kick_four(at(o), 52);
        hats(at(o), HAT_OFFBEAT, 44);
    }
    backbeat(at(41), 40, false);
    bass(at(40), 2 * ROWS, BASS_ROLL, 44);
    arpeggio(at(42), 2 * ROWS, INS_PLUCK, 2, ARP_UP, 24, 18);
    hats(at(42), HAT_OFFBEAT, 34);
    bass(at(42), 2 * ROWS, BASS_LONG, 36);
    arpeggio(at(44), 3 * ROWS, INS_BELL, 4, ARP_WAVE, 24, 12);
    note(CH_ARP, at(47), 81, INS_BELL, 24);
    pad_ramp(at(45), 3 * ROWS - 8, 26, 0);
    echo(CH_LEAD, CH_ECHO, at(40), at(42), 40);
    echo(CH_ARP, CH_ARP_ECHO, at(42), at(48), 40);
}

// Slices the events into 64-row patterns and reuses a pattern where two orders are the same.
void build_patterns(S3mSong& song) {
    std::vector<S3mPattern> per_order(ORDERS);
    std::vector<std::vector<bool>> has_note(ORDERS, std::vector<bool>(ROWS * CHANNELS, false));
    for (const Event& e : song_events) {
        int order = e.row / ROWS, row = e.row % ROWS;
        S3mCell& cell = per_order[order].rows[row][e.channel];
        if (e.note != NO_NOTE) {
            cell.note = to_s3m_note(e.note);
            cell.instrument = static_cast<uint8_t>(e.instrument);
            has_note[order][row * CHANNELS + e.channel] = true;
        }
        if (e.volume != NO_VOLUME) cell.volume = static_cast<uint8_t>(e.volume < 0 ? 0 : (e.volume > 64 ? 64 : e.volume));
        if (e.effect != 0) {
            cell.effect = s3m_effect(e.effect);
            cell.info = static_cast<uint8_t>(e.info);
        }
    }
    for (const Event& e : song_cuts) {
        int order = e.row / ROWS, row = e.row % ROWS;
        if (has_note[order][row * CHANNELS + e.channel]) continue;
        S3mCell& cell = per_order[order].rows[row][e.channel];
        cell.note = S3M_NOTE_CUT;
        cell.instrument = 0;
    }
    for (int o = 0; o < ORDERS; ++o) {
        size_t found = song.patterns.size();
        for (size_t p = 0; p < song.patterns.size(); ++p)
            if (song.patterns[p] == per_order[o]) {
                found = p;
                break;
            }
        if (found == song.patterns.size()) song.patterns.push_back(per_order[o]);
        song.orders.push_back(static_cast<uint8_t>(found));
    }
}

std::vector<uint8_t> build_module() {
    S3mSong song;
    song.name = "lumo-mx: light trails";
    song.global_volume = 64;
    song.initial_speed = 3;
    song.initial_tempo = 125;
    song.master_volume = 64;
    song.channels = CHANNELS;
    for (int c = 0; c < CHANNELS; ++c) song.pan[c] = CHANNEL_PAN[c];
    song.samples = synthesize_instruments();
    compose();
    build_patterns(song);
    return write_s3m(song);
}

}  // namespace

bool write_module(const std::string& out_dir) {
    std::vector<uint8_t> bytes = build_module();
    std::string path = out_dir + "/lumo-mx.s3m";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "lumo-assets: cannot write %s\n", path.c_str());
    return ok;
}

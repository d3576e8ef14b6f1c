"""The four usual replay runs, by name: a seed and a script of key events,
for the tests that play one build of the replay tool against another."""

START = "100 space-down\n150 space-up\n300 space-down\n350 space-up\n"

SCRIPTS = {
    # Seed 7: the leaf is cut on night 1 and falls in halves; night 2 is lost.
    "a cut and the halves falling": (7, START + "9400 space-down\n9928 space-up\n"
                                     "14000 space-down\n14050 space-up\n14200 space-down\n14250 space-up\n"
                                     "30000 esc\n"),
    # Seed 11: three attempts left alone, the lamps flickering, back to the
    # title.
    "lamps flickering through three failures": (11, START + "16000 space-down\n16050 space-up\n"
                                                "16200 space-down\n16250 space-up\n"
                                                "32000 space-down\n32050 space-up\n"
                                                "32200 space-down\n32250 space-up\n"
                                                "48000 space-down\n48050 space-up\n48500 esc\n"),
    # Esc in the attempt, and again during the farewell: a second farewell.
    "Esc again during the farewell": (5, START + "2000 esc\n3500 esc\n"),
    "closing during the farewell": (5, START + "2000 esc\n3000 close\n"),
}

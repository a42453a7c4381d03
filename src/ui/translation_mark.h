// The mark that lists a text in the translation catalogue under the context
// of its dialog class (the catalogue tools find it in the source); at run
// time the text stays the Japanese source. Spelled as Qt spells it, so that
// both may be seen in one file.
#pragma once

#define QT_TRANSLATE_NOOP(scope, x) x

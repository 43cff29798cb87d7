// Whether a node's text parameter holds text from untrusted content (a
// synth's file or a synth's command): what it names is then read at the
// synth's trust.
#pragma once

class OP_Node;

bool OPisUntrustedText(const OP_Node &node, int parm);

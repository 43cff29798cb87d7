// Codes of the "OP" message family: each code names the text of its line in
// the family's message file "error/OP" (shown beside it). Records carry the
// codes, so they keep their values.
#pragma once

enum OP_ErrorCode {
    OP_ERR_CHANNEL_EVAL = 0,        // Channel evaluation error %s
    OP_ERR_INVALID_SOURCE = 1,      // Invalid source %s
    OP_ERR_TOO_FEW_SOURCES = 2,     // Not enough sources specified
    OP_ERR_TOO_MANY_SOURCES = 3,    // Too many sources specified
    OP_ERR_RECURSION = 4,           // Infinite recursion in evaluation
    OP_ERR_INTERRUPTED = 5,         // Cooking was interrupted
    OP_ERR_UNKNOWN_OPERATOR = 6,    // Unknown operator on load "%s"
    OP_ERR_FILE_READ = 7,           // File read error - possibly corrupt ...
    OP_ERR_MISSING_PARENT = 8,      // Missing the parent of a node on load
    OP_ERR_BAD_PARENT = 9,          // Bad parent found (parent is not a ...
    OP_ERR_BAD_NODE_TYPE = 10,      // Bad node type found: %s
    OP_ERR_NEEDS_OPREAD = 11,       // This file was created by opsave. ...
    OP_ERR_UNKNOWN_PACKET = 12,     // Unrecognized binary packet ignored
    OP_ERR_UNKNOWN_TOKEN = 13,      // Unrecognized token: %s
    OP_ERR_INVALID_SOURCE_SPEC = 14, // Invalid source specified for operator
    OP_ERR_SAVE_INTRINSIC = 15,     // Failed to save operator's intrinsic data
    OP_ERR_SAVE = 16,               // Operator save failed
    OP_ERR_UNKNOWN_BINARY_FLAG = 17, // Skipping unrecognized operator flag
                                     // (binary)
    OP_ERR_UNKNOWN_FLAG = 18,       // Skipping unrecognized operator flag
    OP_ERR_BAD_FLAG = 19,           // Badly formatted operator flag: %s
    OP_ERR_COMMAND_SYSTEM = 20,     // A system error occurred while running
                                    // a unix command: %s
    OP_ERR_COMMAND_OUTPUT = 21,     // A format error or end of file ...
    OP_ERR_EMPTY_SUBNET = 22,       // This sub-network has no contents ...
    OP_ERR_SUBNET_OUTPUT = 23,      // The sub-network output operator failed
    OP_ERR_ONLY_IN_SUBNET = 24,     // This operation is only valid inside a
                                    // sub-network.
    OP_ERR_NOT_IN_SUBNET = 25,      // This operation not valid inside a
                                    // sub-network: %s
    OP_ERR_RENAME_EXPORT = 26,      // Rename affected export operation.
    OP_ERR_NEWER_GROUPS = 27,       // Couldn't load clipboard's group
                                    // definition from newer version ...
    OP_ERR_BAD_GROUP = 28,          // Error in the definition of group %s.
    OP_ERR_NO_NETWORK = 29,         // Network not set for %s.
    OP_ERR_NOTHING_TO_COPY = 30,    // Nothing to copy.
    OP_ERR_COPY_FAILED = 31,        // Copy failed.
    OP_ERR_NOTHING_TO_PASTE = 32    // Nothing to paste.
};
static_assert(OP_ERR_CHANNEL_EVAL == 0 && OP_ERR_INVALID_SOURCE == 1 &&
                  OP_ERR_NEWER_GROUPS == 27 && OP_ERR_NOTHING_TO_PASTE == 32,
              "OP error codes keep the lines of their message file");

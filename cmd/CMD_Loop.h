// Loops of the command language (foreach, for, while) and the condition
// evaluator shared by if and while.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CMD_Manager;
class CMD_Source;
struct CMD_LineForm;

// Evaluates condition words: -1 on a syntax error, else 0 or 1.
int CMDevalCondition(int argc, const char *const *argv);

class CMD_LoopType {
public:
    enum { FORCE_NEXT = 0x7fffffff };

    virtual ~CMD_LoopType() {}
    // Takes the header words; 0 when they do not form this loop.
    virtual int init(int argc, const char *const *argv) = 0;
    // Prepares the next iteration; 0 when the loop is over.
    virtual int next(CMD_Manager &mgr) = 0;
    virtual const char *endKeyword() const { return "end"; }

    int iterationCount = 0;
    int bodyIndex = FORCE_NEXT;

protected:
    // Whether the loop variable's name is valid (-1: not checked yet).
    int myNameValid = -1;
};

class CMD_ForeachLoop : public CMD_LoopType {
public:
    int init(int argc, const char *const *argv) override;
    int next(CMD_Manager &mgr) override;

private:
    std::string myVariable;
    std::vector<std::string> myValues;
};

class CMD_ForLoop : public CMD_LoopType {
public:
    int init(int argc, const char *const *argv) override;
    int next(CMD_Manager &mgr) override;

    float getStart() const { return myStart; }
    float getEnd() const { return myEnd; }
    float getStep() const { return myStep; }

private:
    std::string myVariable;
    float myStart = 0.0f;
    float myEnd = 0.0f;
    float myStep = 1.0f;
};

class CMD_WhileLoop : public CMD_LoopType {
public:
    int init(int argc, const char *const *argv) override;
    int next(CMD_Manager &mgr) override;

private:
    std::string myCondition;
};

class CMD_Loop {
public:
    // Loops nested deeper than this are not built as loops: building,
    // running and freeing nested loops recurse once a level, and a script
    // of loops without end would overrun the stack.
    enum { MAX_NESTING = 64 };

    CMD_Loop(CMD_Manager &mgr, CMD_Source *source,
             std::unique_ptr<CMD_LoopType> type, const std::string &header,
             int depth);
    ~CMD_Loop();

    CMD_Loop(const CMD_Loop &) = delete;
    CMD_Loop &operator=(const CMD_Loop &) = delete;

    // Stores one body line; 0 when the line is the end keyword (the loop
    // is then complete).
    int addLine(const std::string &line);
    // Splits the header and initialises the type (when running); 0 when
    // the header was refused.
    int start(int running);
    // The next line to run, or null when the loop is over. The text stays
    // valid until the loop is deleted. With form given, *form receives the
    // split form of the line (made on its first run; null for a line that
    // has none), which lives as long.
    const char *nextLine(CMD_LineForm **form = nullptr);

    // Stops counting this loop and its nested loops as live.
    void retire();

    const std::string &getHeader() const { return myHeader; }
    CMD_LoopType *getType() const { return myType.get(); }
    int isRunning() const { return myRunning; }

private:
    struct BodyLine {
        std::string text;
        std::unique_ptr<CMD_Loop> nested;
        std::unique_ptr<CMD_LineForm> form;
        bool formMade = false;
    };

    CMD_Manager &myManager;
    CMD_Source *mySource;
    std::unique_ptr<CMD_LoopType> myType;
    std::vector<BodyLine> myBody;
    CMD_Loop *myBuilding = nullptr;  // nested loop still collecting lines
    CMD_Loop *myCurrent = nullptr;   // nested loop now running
    std::string myHeader;
    std::string myEmpty;
    size_t myFormBytes = 0; // of the forms of this loop's own lines
    int myRunning = 0;
    int mySavedIfDepth = -1;
    int myDepth;
    bool myRetired = false;
};

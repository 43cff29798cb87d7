// Helpers shared by the compositing and filter sources of the image
// library.
#pragma once

class UT_ThreadSet;

// Runs job on every worker of threads, worker k getting the record at
// records + k * stride, and waits until all are idle.
void IMGrunBands(UT_ThreadSet *threads, void (*job)(void *), void *records,
                 long stride);

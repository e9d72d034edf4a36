#include "seams.h"

SeamTable seams = {SystemTime, ShowOperatorBox, PostLogLineToWindow};

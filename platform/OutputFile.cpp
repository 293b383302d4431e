// WriteFileAtomically's sequence, the same on every system: check what has the name,
// write a temporary file, finish it, then move it onto the name or remove it. The steps
// themselves are the OS files' (OutputFileSteps.h).
#include "platform/OutputFile.h"

#include "platform/OutputFileSteps.h"

namespace brevinor {

WriteFileResult WriteFileAtomically(const std::string& path, ByteView data, const WriteFileOptions& options) {
    const ByteProducer whole = [data](const ByteSink& sink, std::string&) { return sink(data); };
    return WriteFileAtomically(path, whole, options);
}

WriteFileResult WriteFileAtomically(const std::string& path, const ByteProducer& produce, const WriteFileOptions& options) {
    WriteFileResult result;
    if (!options.replaceExisting && PathExists(path)) {
        result.status = WriteStatus::AlreadyExists;
        result.error = AlreadyExistsText();
        return result;
    }
    if (options.replaceExisting) {
        result.error = WhyNotReplaceable(path);
        if (!result.error.empty()) {
            result.status = WriteStatus::Refused;
            return result;
        }
    }
    TemporaryFile temp(path);
    if (!temp.Created()) {
        result.error = temp.FailureText();
        return result;
    }
    std::size_t written = 0;
    bool writeFailed = false;
    std::string produceError;
    const ByteSink sink = [&](ByteView piece) {
        if (!temp.Write(piece)) {
            writeFailed = true;
            return false;
        }
        written += piece.size();
        return true;
    };
    // A producer that carries on after a piece failed still loses the file.
    bool ok = produce(sink, produceError) && !writeFailed;
    if (ok) {
        ok = temp.Finish(options);
    } else {
        temp.Close();
    }
    if (!ok) {
        temp.Remove();
        result.error = produceError.empty() ? temp.FailureText() : produceError;
        return result;
    }
    const Placement placement = temp.MoveTo(path, options.replaceExisting);
    if (placement.tempHoldsOldEntry) {
        // Never reached in practice: the swap back failed. Nothing is deleted; say where
        // the entry that had the name is now.
        result.error = placement.refusal + "; it was moved to " + temp.Path() + " (" + placement.error + ")";
        return result;
    }
    if (!placement.refusal.empty() || !placement.error.empty()) {
        temp.Remove();
        result.status = !placement.refusal.empty() ? WriteStatus::Refused
                        : placement.alreadyExists  ? WriteStatus::AlreadyExists
                                                   : WriteStatus::Failed;
        result.error = placement.refusal.empty() ? placement.error : placement.refusal;
        return result;
    }
    result.status = WriteStatus::Written;
    result.bytesWritten = written;
    result.error.clear();
    return result;
}

}  // namespace brevinor

import { Dialog } from "radix-ui";
import { useDialogQueue } from "../stores/dialogQueue";

// Beside index.html in the delivered folder; the page's path never changes (hash routes).
const markUrl = "./vantle-mark.svg";

// Shows the first queued confirm or alert; Escape or a click outside answers "cancel".
export function DialogHost() {
  const current = useDialogQueue((s) => s.queue[0]);
  const answer = useDialogQueue((s) => s.answer);
  if (!current) return null;
  return (
    <Dialog.Root open onOpenChange={(open) => !open && answer(current.id, false)}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog" role="alertdialog" aria-describedby={undefined}>
          <img src={markUrl} alt="" width={28} height={28} />
          <Dialog.Title>{current.title}</Dialog.Title>
          {current.message ? <p>{current.message}</p> : null}
          <div className="row">
            {current.cancelLabel ? (
              <button className="btn" onClick={() => answer(current.id, false)}>
                {current.cancelLabel}
              </button>
            ) : null}
            <button
              className={current.destructive ? "btn danger" : "btn primary"}
              autoFocus
              onClick={() => answer(current.id, true)}
            >
              {current.confirmLabel}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

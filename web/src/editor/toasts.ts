// The editor's short messages, shown by the app's toaster.
import { toast } from "sonner";

export class Toasts {
  show(text: string): void {
    toast(text);
  }

  warning(text: string): void {
    toast.warning(text);
  }

  error(text: string): void {
    toast.error(text);
  }

  success(text: string): void {
    toast.success(text);
  }
}
